#pragma once
// Windows' side of the system module: the POSIX calls the game makes, with the semantics the
// game relies on, made of Windows' own (CreateFileW, LockFileEx, MoveFileExW, FlushFileBuffers).
// Read into every file of the Windows build ahead of its own includes, so that the rules and
// the hosts stay free of per-system code. File names are UTF-8 inside the program and UTF-16
// at the system calls; every file is opened in binary mode.
// The C library's own open, read, write, close and rename are read under other names, so that
// the ones below are the only ones; theirs stay reachable as _open, _read and the rest.
#define open crt_open_unused
#define read crt_read_unused
#define write crt_write_unused
#define close crt_close_unused
#define rename crt_rename_unused
#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#undef open
#undef read
#undef write
#undef close
#undef rename

#include <cstddef>
#include <cstdint>

// Flags Windows has no use for: handles are not inherited unless asked, nothing follows a
// link that is not there, no open blocks. O_DIRECTORY opens a folder, which Windows can.
#define O_CLOEXEC 0
#define O_NONBLOCK 0
#define O_NOFOLLOW 0
#define O_DIRECTORY 0x00200000
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
#ifndef S_ISFIFO
#define S_ISFIFO(m) (((m) & _S_IFMT) == _S_IFIFO)
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(m) 0
#endif
#define AT_FDCWD (-100)
#define RENAME_NOREPLACE 1u
#define SIGHUP 1
#define SA_RESTART 0x10000000

// UTF-8 names (or the UTF-16 of a std::filesystem::path), binary mode, O_DIRECTORY; rename
// replaces the target as POSIX's does, where the C library's fails.
int open(const char* path, int flags, int mode = 0666);
int open(const wchar_t* path, int flags, int mode = 0666);
ssize_t read(int fd, void* bytes, size_t count);
ssize_t write(int fd, const void* bytes, size_t count);
int close(int fd);
int rename(const char* from, const char* to);
int rename(const wchar_t* from, const wchar_t* to);
int rename(const char* from, const wchar_t* to);
int rename(const wchar_t* from, const char* to);
char* mkdtemp(char* pattern);

// The C library's stat knows no file identity (st_ino is always 0): these fill st_dev and
// st_ino from the volume and the file's index, so that two names of one file compare equal.
int delvorix_stat(const char* path, struct stat* st);
int delvorix_stat(const wchar_t* path, struct stat* st);
int delvorix_fstat(int fd, struct stat* st);
#define stat(path, st) delvorix_stat(path, st)
#define fstat(fd, st) delvorix_fstat(fd, st)
#define lstat(path, st) delvorix_stat(path, st)

int fsync(int fd);
int fchmod(int fd, int mode);
int link(const char* from, const char* to);
ssize_t readlink(const char* path, char* to, size_t size);
int renameat2(int, const char* from, int, const char* to, unsigned flags);
inline int geteuid() { return 0; }  // the C library's st_uid is 0 for every file
inline int getegid() { return 0; }
inline int fchown(int, int, int) { return 0; }
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
inline struct tm* localtime_r(const time_t* t, struct tm* out) {
  return localtime_s(out, t) == 0 ? out : nullptr;
}

// Signals: Ctrl+C and Ctrl+Break come as SIGINT, the console's close as SIGTERM, logging off
// and shutting down as SIGHUP.
struct sigaction {
  void (*sa_handler)(int);
  unsigned sa_mask;
  int sa_flags;
};
inline int sigemptyset(unsigned* set) { return *set = 0; }
int sigaction(int signal, const struct sigaction* now, struct sigaction* old);
