#pragma once
// Windows has no FIFOs for a script to come through: a file is always ready.
#define POLLIN 1
struct pollfd {
  int fd;
  short events;
  short revents;
};
int poll(struct pollfd* fds, unsigned long count, int ms);
