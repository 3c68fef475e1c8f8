#include "scores/scorefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "runtime/number_text.h"
#include "scores/score_lines.h"

namespace {

// Ten lines of any length a person would write; a file whose ten lines do not end within this
// many bytes cannot be read whole and counts as damaged.
constexpr size_t ReadMax = 64 * 1024;
// The name every earlier version wrote its new table under; a plain file of that name is a
// leftover of ours.
constexpr const char* OldTempSuffix = ".new";
static_assert(GameFileMax > ReadMax, "a kept copy must read as the file itself reads");
constexpr int LinkHopsMax = 40;
constexpr int TempTries = 16;
constexpr int SetAsideMax = 1000;
#if !defined(__EMSCRIPTEN__)
// How often a game tries again for the lock another one holds.
constexpr int LockPollMs = 2;
// Where the file system has no locks, a file of this name beside the score file stands for the
// lock; one left older than this by a game that died is taken over.
constexpr const char* LockFileSuffix = ".lock";
constexpr int StaleLockSeconds = 60;
#endif
// A file rewritten in place is read whole first, so that a failed write can put it back.
constexpr size_t InPlaceMax = 1024 * 1024;

// ---- names ----

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// A score file that is a link stands for its target: the table is read there and the new one
// put beside it, so the link stays a link. Gives the path of the file itself, which need not
// exist; false (errno set) for a loop of links or one that cannot be read.
bool FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < LinkHopsMax; ++hop) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
    if (n < 0) return false;
    to.resize(static_cast<size_t>(n));
    target = !to.empty() && to.front() == '/' ? to : InFolder(FolderOf(target), to);
  }
  errno = ELOOP;
  return false;
}

// The program's own new tables are written under names no other process uses:
// NAME.<process>.<random>.new.
std::string TempName(const std::string& target) {
  static std::mt19937_64 draw{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
  char tail[48];
  std::snprintf(tail, sizeof tail, ".%ld.%08llx.new", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(draw() & 0xffffffffu));
  return target + tail;
}

bool IsTempName(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() || name.substr(0, base.size()) != base) return false;
  name.remove_prefix(base.size());
  if (name == OldTempSuffix) return true;
  const auto take = [&name](bool hex) {
    size_t n = 0;
    while (n < name.size() && (std::isdigit(static_cast<unsigned char>(name[n])) ||
                               (hex && std::isxdigit(static_cast<unsigned char>(name[n])))))
      ++n;
    name.remove_prefix(n);
    return n > 0;
  };
  const auto dot = [&name] {
    if (name.empty() || name.front() != '.') return false;
    name.remove_prefix(1);
    return true;
  };
  return dot() && take(false) && dot() && take(true) && name == OldTempSuffix;
}

// New tables that a process ended before renaming left behind. Only plain files under the
// program's own temporary names go; a folder or a link of such a name is not ours and stays.
// Called under the folder's lock, when no other game is writing one.
void ClearLeftovers(const std::string& target) {
  const std::string folder = FolderOf(target), base = BaseOf(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    if (!IsTempName(e->d_name, base)) continue;
    const std::string path = InFolder(folder, e->d_name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// ---- the folder's lock ----

#if !defined(__EMSCRIPTEN__)
int64_t MonotonicMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Waits a moment before the next try; false once the wait is over.
bool WaitAgain(const LockWait& wait, int64_t since) {
  const timespec pause{0, LockPollMs * 1'000'000L};
  ::nanosleep(&pause, nullptr);
  if (wait && !wait()) return false;
  return MonotonicMs() - since < LockWaitMs;
}

bool NoLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

// The lock file of a folder without locks: created exclusively, removed at the end.
int TryLockFile(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::time(nullptr) - st.st_mtime > StaleLockSeconds) {
    ::unlink(name.c_str());  // its game ended without letting it go
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  errno = EWOULDBLOCK;
  return -1;
}

void WarnNoLocks(const std::string& folder) {
  static bool warned = false;
  if (warned) return;
  warned = true;
  std::fprintf(stderr,
               "delvorix: the folder %s has no file locks; its games take turns by a lock file\n",
               folder.c_str());
}
#endif

// Every update of the file happens under an exclusive lock on the folder that holds it, so two
// games never interleave their read-sort-write. The folder itself is locked: nothing is added
// to it, and a folder the player cannot write in still locks. Where the file system has no
// locks, a lock file beside the score file takes turns instead.
class FolderLock {
 public:
  FolderLock(const std::string& target, const ScoreFileOps& ops, const LockWait& wait) {
#if defined(__EMSCRIPTEN__)
    (void)target, (void)ops,
        (void)wait;  // one program per file system; the page keeps its tabs apart
    locked_ = true;
#else
    fd_ = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    const int64_t since = MonotonicMs();
    for (;;) {
      if (ops.lock(fd_) == 0) {
        locked_ = true;
        return;
      }
      if (NoLocksHere(errno)) break;
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (!WaitAgain(wait, since)) {
        errno = EWOULDBLOCK;
        return;
      }
    }
    WarnNoLocks(FolderOf(target));
    lockFile_ = target + LockFileSuffix;
    for (;;) {
      const int fd = TryLockFile(lockFile_);
      if (fd >= 0) {
        ::close(fd);
        locked_ = true;
        return;
      }
      if (errno != EWOULDBLOCK) {
        // A folder no lock file can be made in: the file is taken unlocked, as it always was.
        lockFile_.clear();
        locked_ = true;
        return;
      }
      if (!WaitAgain(wait, since)) {
        lockFile_.clear();
        errno = EWOULDBLOCK;
        return;
      }
    }
#endif
  }
  ~FolderLock() {
    if (!lockFile_.empty()) ::unlink(lockFile_.c_str());
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  std::string lockFile_;
  bool locked_ = false;
};

// ---- writing ----

int OpenRead(const char* path) { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

int OpenNew(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
}

int OpenOld(const char* path) {
  return ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

int SyncFolder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = ::fsync(fd);
  ::close(fd);
  return result;
}

int MayWrite(const char* path) { return ::access(path, W_OK); }

int LockFolder(int folder) {
#if defined(__EMSCRIPTEN__)
  (void)folder;
  return 0;
#else
  return ::flock(folder, LOCK_EX | LOCK_NB);
#endif
}

using WriteCall = ssize_t (*)(int, const void*, size_t);

bool WriteAll(WriteCall write, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // a write that makes no progress would loop for ever
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Up to `limit` bytes of a plain file, never waiting on it (a FIFO is opened without blocking
// and refused, as is a device). Missing only for no such file.
ScoreRead ReadUpTo(const std::string& path, size_t limit, const ScoreFileOps& ops,
                   std::string& text, int& error) {
  const int fd = ops.openRead(path.c_str());
  if (fd < 0) {
    error = errno;
    return error == ENOENT ? ScoreRead::Missing : ScoreRead::Unreadable;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return ScoreRead::Unreadable;
  }
  text.assign(limit, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ops.read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(fd);
      return ScoreRead::Unreadable;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return ScoreRead::Read;
}

// Where the new table cannot be renamed into place (the player may write the file but not
// its folder) or a new file would split the file from its other names (hard links), the file
// itself is written over: its old bytes are kept first, so that a write that fails half-way
// puts them back as far as the disk lets it.
bool WriteInPlace(const std::string& target, const struct stat& old, std::string_view bytes,
                  const ScoreFileOps& ops, int& error) {
  std::string before;
  if (ReadUpTo(target, InPlaceMax + 1, ops, before, error) != ScoreRead::Read) return false;
  if (before.size() > InPlaceMax) {
    error = EFBIG;
    return false;
  }
  const int fd = ops.openOld(target.c_str());
  if (fd < 0) {
    error = errno;
    return false;
  }
  // Still the file that was read, not one put in its place meanwhile.
  struct stat now {};
  if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old.st_dev ||
      now.st_ino != old.st_ino) {
    error = EINVAL;
    ops.close(fd);
    return false;
  }
  bool ok = WriteAll(ops.write, fd, bytes) &&
            ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ops.sync(fd) == 0;
  if (!ok) {
    error = errno;
    if (::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(::write, fd, before))
      (void)!::ftruncate(fd, static_cast<off_t>(before.size()));
    ::fsync(fd);
  }
  // Once synced the table is on the disk, whatever closing says.
  ops.close(fd);
  return ok;
}

// The new table goes into a file of this process's own first; only a whole, synced file is
// renamed over the old one, and rename replaces it in one step. The new file takes the old
// one's mode and, where the process may, its owner. An old file the player may not write is
// not replaced. False with `error` set when the old file stands.
bool ReplaceFile(const std::string& target, std::string_view bytes, const ScoreFileOps& ops,
                 int& error) {
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && ops.mayWrite(target.c_str()) != 0) {
    error = errno;
    return false;
  }
  if (exists && (old.st_nlink > 1 || ops.mayWrite(FolderOf(target).c_str()) != 0))
    return WriteInPlace(target, old, bytes, ops, error);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < TempTries && fd < 0; ++attempt) {
    temp = TempName(target);
    fd = ops.open(temp.c_str());
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = errno;
    return false;
  }
  bool ok = true;
  if (exists) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
      (void)!::fchown(fd, old.st_uid, old.st_gid);  // only the owner's own may be given
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(ops.write, fd, bytes) && ops.sync(fd) == 0;
  if (!ok) error = errno;
  if (ops.close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (ok && ops.rename(temp.c_str(), target.c_str()) == 0) {
    // The new table is in place and whole; a folder that cannot be synced changes nothing.
    ops.syncFolder(FolderOf(target).c_str());
    return true;
  }
  if (ok) error = errno;
  ::unlink(temp.c_str());
  return false;
}

int MoveAside(const std::string& from, const std::string& to, const ScoreFileOps& ops) {
#if defined(RENAME_NOREPLACE)
  if (ops.rename == SystemScoreFileOps.rename) {
    const int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
  }
#endif
  // Without an exclusive rename, the check and the rename both happen under the folder's lock.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ops.rename(from.c_str(), to.c_str());
}

std::string SetAside(const std::string& target, const ScoreFileOps& ops) {
  for (int number = 0; number < SetAsideMax; ++number) {
    const std::string name = DamagedFileName(target, number);
    if (MoveAside(target, name, ops) == 0) {
      ops.syncFolder(FolderOf(target).c_str());
      return name;
    }
    if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR && errno != ENOTDIR) break;
  }
  return {};
}

// ---- reading ----

// The head of the file, up to the end-of-file mark.
ScoreRead ReadHead(const std::string& path, const ScoreFileOps& ops, std::string& text, bool& cut,
                   int& error) {
  const ScoreRead read = ReadUpTo(path, ReadMax, ops, text, error);
  if (read != ScoreRead::Read) return read;
  cut = text.size() == ReadMax;
  // The mark ends the file wherever it stands.
  const size_t mark = text.find(EndOfFileMark);
  if (mark != std::string::npos) {
    text.resize(mark);
    cut = false;
  }
  return ScoreRead::Read;
}

// ---- updating ----

ScoreFileUpdate Update(const ScoreEntry* entry, const std::string& path, const ScoreFileOps& ops,
                       const LockWait& wait) {
  ScoreFileUpdate u;
  u.table = EmptyTopTen();
  std::string target;
  if (!FollowLinks(path, target)) {
    u.found = ScoreRead::Unreadable;
    u.error = errno;
    u.saved = false;
    return u;
  }
  const FolderLock lock(target, ops, wait);
  if (!lock.locked()) {
    const int lockError = errno;
    int ignored = 0;
    u.found = ReadScoreFile(u.table, target, &ignored, ops);
    u.error = lockError;
    // Failed only where something was due to be written.
    u.saved = entry == nullptr && u.found != ScoreRead::Missing && u.found != ScoreRead::Damaged;
    return u;
  }
  ClearLeftovers(target);

  TopTen table;
  u.found = ReadScoreFile(table, target, &u.error, ops);
  bool mustWrite = entry != nullptr;
  switch (u.found) {
    case ScoreRead::Unreadable:
      u.saved = false;
      return u;
    case ScoreRead::Damaged:
      u.keptAs = SetAside(target, ops);
      if (u.keptAs.empty()) {
        u.error = errno;
        u.saved = false;
        return u;
      }
      mustWrite = true;
      break;
    case ScoreRead::Missing:
      u.error = 0;
      mustWrite = true;
      break;
    case ScoreRead::Read:
      u.table = table;
      break;
  }
  if (entry) {
    table[11] = *entry;
    int at = SortTopTen(table);
    // A score equal to slot 10's qualifies, but the passes can leave it in slot 11, which is
    // never written: the player was promised a place, so it takes slot 10.
    if (at == 11 && !(table[10].EntryScore > table[11].EntryScore)) {
      std::swap(table[10], table[11]);
      at = 10;
    }
    u.entryAt = at <= FileLines ? at : 0;
    table[11] = ScoreEntry{};
  }
  if (!mustWrite) return u;
  const std::string text = ScoreFileText(table);
  if (!ReadsBackAs(text, table)) {
    u.saved = false;
    u.entryAt = 0;
    u.error = EINVAL;
    return u;
  }
  if (!ReplaceFile(target, text, ops, u.error)) {
    u.saved = false;
    u.entryAt = 0;
    return u;
  }
  u.error = 0;
  u.table = table;
  return u;
}

}  // namespace

const ScoreFileOps SystemScoreFileOps{OpenRead, ::read,     OpenNew,  ::write, ::fsync,   ::close,
                                      ::rename, SyncFolder, MayWrite, OpenOld, LockFolder};

ScoreEntry EmptyEntry() { return ScoreEntry{"---", 0, 0, "00-00-0000"}; }

TopTen EmptyTopTen() {
  TopTen table{};
  for (int i = 1; i <= FileLines; ++i) table[i] = EmptyEntry();
  return table;
}

std::string ScoreFileText(const TopTen& table) {
  std::string text;
  for (int i = 1; i <= FileLines; ++i) {
    const ScoreEntry& e = table[i];
    text += e.Initials + "," + NumberText(e.EntryScore) + " ," + NumberText(e.EntryLevel) + " ," +
            e.EntryDate + "\r\n";
  }
  text += EndOfFileMark;
  return text;
}

ScoreRead ReadScoreFile(TopTen& table, const std::string& path, int* error,
                        const ScoreFileOps& ops) {
  table = EmptyTopTen();
  int ignored = 0;
  int& why = error ? *error : ignored;
  why = 0;
  std::string text;
  bool cut = false;
  const ScoreRead opened = ReadHead(path, ops, text, cut, why);
  if (opened != ScoreRead::Read) return opened;
  return ParseTable(text, cut, table) ? ScoreRead::Read : ScoreRead::Damaged;
}

ScoreRead LookAtScoreFile(TopTen& table, const std::string& path, int* error,
                          const ScoreFileOps& ops, const LockWait& wait) {
  std::string target;
  if (!FollowLinks(path, target)) return ReadScoreFile(table, path, error, ops);
  const FolderLock lock(target, ops, wait);
  return ReadScoreFile(table, target, error, ops);
}

ScoreFileUpdate PrepareScoreFile(const std::string& path, const ScoreFileOps& ops,
                                 const LockWait& wait) {
  return Update(nullptr, path, ops, wait);
}

ScoreFileUpdate AddToScoreFile(const ScoreEntry& entry, const std::string& path,
                               const ScoreFileOps& ops, const LockWait& wait) {
  return Update(&entry, path, ops, wait);
}

PutBack PutBackScoreFile(const std::string& path, const std::optional<std::string>& expected,
                         const std::optional<std::string>& bytes, int* error,
                         const ScoreFileOps& ops, const LockWait& wait) {
  int ignored = 0;
  int& why = error ? *error : ignored;
  why = 0;
  // Only the head of a file that long was kept: writing it would cut the file short.
  if (bytes && bytes->size() >= GameFileMax) return PutBack::LeftAlone;
  std::string target;
  if (!FollowLinks(path, target)) {
    why = errno;
    return PutBack::Failed;
  }
  const FolderLock lock(target, ops, wait);
  if (!lock.locked()) {
    why = errno;
    return PutBack::Failed;
  }
  ClearLeftovers(target);
  // Read under the lock: what another game wrote since is its own, and stays.
  std::string now;
  int readError = 0;
  const ScoreRead found =
      ReadUpTo(target, expected ? expected->size() + 1 : 1, ops, now, readError);
  if (found == ScoreRead::Unreadable) return PutBack::LeftAlone;
  if ((found == ScoreRead::Missing) != !expected || (expected && now != *expected))
    return PutBack::LeftAlone;
  if (bytes) return ReplaceFile(target, *bytes, ops, why) ? PutBack::Done : PutBack::Failed;
  if (::unlink(target.c_str()) != 0) {
    why = errno;
    return PutBack::Failed;
  }
  ops.syncFolder(FolderOf(target).c_str());
  return PutBack::Done;
}

std::optional<std::string> ReadGameFile(const std::string& path) {
  std::string bytes;
  int error = 0;
  if (ReadUpTo(path, GameFileMax, SystemScoreFileOps, bytes, error) != ScoreRead::Read)
    return std::nullopt;
  return bytes;
}

std::string DamagedFileName(const std::string& path, int number) {
  std::string name = SetAsideFileName;
  if (number > 0) name += "." + std::to_string(number);
  return InFolder(FolderOf(path), name);
}

int SortTopTen(TopTen& table) {
  int newAt = 11;
  for (int p = 2; p <= 12; ++p) {
    for (int m = 11; m >= p; --m) {
      // Less than or equal: equal scores change places too, as they always have.
      if (table[m - 1].EntryScore <= table[m].EntryScore) {
        std::swap(table[m - 1], table[m]);
        if (newAt == m)
          newAt = m - 1;
        else if (newAt == m - 1)
          newAt = m;
      }
    }
  }
  return newAt;
}

bool Qualifies(const TopTen& table, double score) {
  return score != 0 && !(table[10].EntryScore > score);
}
