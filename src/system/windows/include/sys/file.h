#pragma once
// flock on Windows: LockFileEx on a byte far past any data for a file; an open that shares no
// writing for a folder. Released when the descriptor is closed, as flock's is.
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
int flock(int fd, int operation);
