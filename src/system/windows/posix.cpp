#include "system/windows/posix.h"

#include <poll.h>
#include <sys/file.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "system/windows/wide.h"

namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:  // a drive with no disc in it, or one that went away
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_INVALID_NAME:  // a name with a character Windows forbids
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

int Fail(DWORD error) {
  errno = ErrnoOf(error);
  return -1;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool IsFolder(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

time_t UnixTime(const FILETIME& t) {
  const uint64_t ticks = (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  return static_cast<time_t>(ticks / 10'000'000) - 11'644'473'600;
}

int FillStat(HANDLE h, struct stat* st) {
  *st = {};
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    st->st_mode = type == FILE_TYPE_PIPE ? _S_IFIFO : _S_IFCHR;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return Fail(GetLastError());
  // The C library's st_ino holds 16 bits: the volume and the 64-bit index are folded into the
  // 48 bits of st_dev and st_ino together.
  const uint64_t index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  const uint64_t key = index ^ (uint64_t{info.dwVolumeSerialNumber} * 0x9E3779B97F4A7C15ull);
  st->st_dev = static_cast<_dev_t>(key >> 16);
  st->st_ino = static_cast<_ino_t>(key & 0xFFFF);
  const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  const bool readOnly = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
  st->st_mode = folder ? (_S_IFDIR | 0755) : (_S_IFREG | (readOnly ? 0444 : 0644));
  st->st_nlink = static_cast<short>(info.nNumberOfLinks);
  const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  st->st_size = static_cast<_off_t>(size > LONG_MAX ? LONG_MAX : size);
  st->st_mtime = UnixTime(info.ftLastWriteTime);
  st->st_atime = UnixTime(info.ftLastAccessTime);
  st->st_ctime = UnixTime(info.ftCreationTime);
  return 0;
}

// The extra handles that hold folders' locks, by the descriptor they were taken through.
std::mutex locksMutex;
std::map<int, HANDLE> folderLocks;

void DropFolderLock(int fd) {
  std::lock_guard hold(locksMutex);
  const auto it = folderLocks.find(fd);
  if (it == folderLocks.end()) return;
  CloseHandle(it->second);
  folderLocks.erase(it);
}

}  // namespace

int open(const char* path, int flags, int mode) {
  const std::wstring name = WidePath(path);
  if (name.empty()) {
    errno = *path ? EINVAL : ENOENT;
    return -1;
  }
  return open(name.c_str(), flags, mode);
}

int open(const wchar_t* name, int flags, int mode) {
  const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  DWORD wanted = access == O_RDONLY ? GENERIC_READ
                 : access == O_WRONLY ? GENERIC_WRITE
                                      : GENERIC_READ | GENERIC_WRITE;
  DWORD creation = OPEN_EXISTING;
  if ((flags & O_CREAT) && (flags & O_EXCL))
    creation = CREATE_NEW;
  else if ((flags & O_CREAT) && (flags & O_TRUNC))
    creation = CREATE_ALWAYS;
  else if (flags & O_CREAT)
    creation = OPEN_ALWAYS;
  else if (flags & O_TRUNC)
    creation = TRUNCATE_EXISTING;
  // Folders open for reading, as on POSIX; what reads one then fails as there.
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (access == O_RDONLY) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
  if ((flags & O_CREAT) && !(mode & 0200)) attributes = FILE_ATTRIBUTE_READONLY;
  // Shared as POSIX files are: another may read, write, rename or remove the file meanwhile.
  HANDLE h = CreateFileW(name, wanted, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, creation, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD was = GetFileAttributesW(name);
    if (error == ERROR_ACCESS_DENIED && was != INVALID_FILE_ATTRIBUTES &&
        (was & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = EISDIR;
      return -1;
    }
    return Fail(error);
  }
  if ((flags & O_DIRECTORY) && !IsFolder(h)) {
    CloseHandle(h);
    errno = ENOTDIR;
    return -1;
  }
  int crt = _O_BINARY | (access == O_RDONLY ? _O_RDONLY : 0) | (flags & O_APPEND ? _O_APPEND : 0);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), crt);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

ssize_t read(int fd, void* bytes, size_t count) {
  const int n = _read(fd, bytes, static_cast<unsigned>(count > INT_MAX ? INT_MAX : count));
  if (n < 0 && IsFolder(HandleOf(fd))) errno = EISDIR;
  return n;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  const int n = _write(fd, bytes, static_cast<unsigned>(count > INT_MAX ? INT_MAX : count));
  if (n < 0 && GetLastError() == ERROR_DISK_FULL) errno = ENOSPC;
  return n;
}

int close(int fd) {
  DropFolderLock(fd);
  return _close(fd);
}

int delvorix_fstat(int fd, struct stat* st) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  return FillStat(h, st);
}

int delvorix_stat(const char* path, struct stat* st) {
  const std::wstring name = WidePath(path);
  if (name.empty()) {
    errno = ENOENT;
    return -1;
  }
  return delvorix_stat(name.c_str(), st);
}

int delvorix_stat(const wchar_t* name, struct stat* st) {
  HANDLE h = CreateFileW(name, FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  const int result = FillStat(h, st);
  CloseHandle(h);
  return result;
}

int fsync(int fd) {
  const HANDLE h = HandleOf(fd);
  // A folder's entries are in the file system's journal once the rename returns.
  if (IsFolder(h)) return 0;
  return FlushFileBuffers(h) ? 0 : Fail(GetLastError());
}

int fchmod(int, int) { return 0; }

int link(const char* from, const char* to) {
  if (CreateHardLinkW(WidePath(to).c_str(), WidePath(from).c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  // A file system without links (FAT, a network share): as POSIX says it.
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
    errno = EPERM;
    return -1;
  }
  return Fail(error);
}

ssize_t readlink(const char*, char*, size_t) {
  errno = EINVAL;
  return -1;
}

namespace {

// Virus scanners and indexers open new files for a moment; a replace that meets one tries
// again for a little while.
int Move(const std::wstring& source, const std::wstring& target, DWORD how) {
  if (source.empty() || target.empty()) {
    errno = ENOENT;
    return -1;
  }
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), how | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
         error != ERROR_ACCESS_DENIED) ||
        attempt == 20)
      return Fail(error);
    // A read-only target is no passing scan: it stays so.
    const DWORD was = GetFileAttributesW(target.c_str());
    if (was != INVALID_FILE_ATTRIBUTES && (was & FILE_ATTRIBUTE_READONLY)) return Fail(error);
    Sleep(25);
  }
}

}  // namespace

// POSIX's rename replaces the target; the C library's fails when there is one.
int rename(const char* from, const char* to) {
  return Move(WidePath(from), WidePath(to), MOVEFILE_REPLACE_EXISTING);
}

int rename(const wchar_t* from, const wchar_t* to) {
  return Move(from, to, MOVEFILE_REPLACE_EXISTING);
}

int rename(const char* from, const wchar_t* to) {
  return Move(WidePath(from), to, MOVEFILE_REPLACE_EXISTING);
}

int rename(const wchar_t* from, const char* to) {
  return Move(from, WidePath(to), MOVEFILE_REPLACE_EXISTING);
}

int renameat2(int, const char* from, int, const char* to, unsigned flags) {
  return Move(WidePath(from), WidePath(to), flags & RENAME_NOREPLACE ? 0 : MOVEFILE_REPLACE_EXISTING);
}

char* mkdtemp(char* pattern) {
  const size_t n = std::strlen(pattern);
  if (n < 6 || std::strcmp(pattern + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t seed = GetTickCount64() ^ (uint64_t{GetCurrentProcessId()} << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = n - 6; i < n; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      pattern[i] = letters[(seed >> 33) % 36];
    }
    if (CreateDirectoryW(WidePath(pattern).c_str(), nullptr)) return pattern;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      Fail(GetLastError());
      return nullptr;
    }
  }
  errno = EEXIST;
  return nullptr;
}

int flock(int fd, int operation) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (IsFolder(h)) {
    if (operation & LOCK_UN) {
      DropFolderLock(fd);
      return 0;
    }
    // A folder takes no byte-range lock: a second handle that lets nobody else open it for
    // adding files is the lock, as only lockers ask for that.
    wchar_t path[32768];
    const DWORD n = GetFinalPathNameByHandleW(h, path, 32768, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= 32768) return Fail(GetLastError());
    HANDLE lock = CreateFileW(path, FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_SHARING_VIOLATION) {
        errno = EWOULDBLOCK;
        return -1;
      }
      return Fail(error);
    }
    std::lock_guard hold(locksMutex);
    const auto [it, fresh] = folderLocks.emplace(fd, lock);
    if (!fresh) CloseHandle(lock);  // held already through this descriptor
    return 0;
  }
  // One byte far past any data: the lock keeps lockers apart and stops no reader or writer.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  if (operation & LOCK_UN) return UnlockFileEx(h, 0, 1, 0, &at) ? 0 : Fail(GetLastError());
  const DWORD how = (operation & LOCK_EX ? LOCKFILE_EXCLUSIVE_LOCK : 0) |
                    (operation & LOCK_NB ? LOCKFILE_FAIL_IMMEDIATELY : 0);
  if (LockFileEx(h, how, 0, 1, 0, &at)) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return Fail(error);
}

int poll(struct pollfd* fds, unsigned long count, int) {
  for (unsigned long i = 0; i < count; ++i) fds[i].revents = POLLIN;
  return static_cast<int>(count);
}

namespace {

void (*handlers[NSIG])(int) = {};

int SignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return SIGINT;
    case CTRL_CLOSE_EVENT:
      return SIGTERM;
    default:  // CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT
      return SIGHUP;
  }
}

BOOL WINAPI ConsoleEvent(DWORD event) {
  const int signal = SignalOf(event);
  void (*handler)(int) = handlers[signal];
  if (handler == SIG_IGN) return TRUE;
  if (handler == nullptr || handler == SIG_DFL) return FALSE;
  handler(signal);
  // Windows ends the program as soon as this returns from a close, a log-off or a shutdown:
  // the game gets the few seconds Windows allows to finish, as it would after a signal.
  if (signal != SIGINT) Sleep(4000);
  return TRUE;
}

}  // namespace

int sigaction(int signal, const struct sigaction* now, struct sigaction* old) {
  if (signal <= 0 || signal >= NSIG) {
    errno = EINVAL;
    return -1;
  }
  if (old) *old = {handlers[signal] ? handlers[signal] : SIG_DFL, 0, 0};
  if (now) {
    static std::once_flag installed;
    std::call_once(installed, [] { SetConsoleCtrlHandler(ConsoleEvent, TRUE); });
    handlers[signal] = now->sa_handler;
  }
  return 0;
}
