#include "host/session/replay_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <utility>

#include "host/files/game_file_guard.h"
#include "pc/stop.h"
#include "scores/scorefile.h"
#include "system/files.h"

namespace fs = std::filesystem;

namespace {

// The most of a file of the folder the session keeps: far above any top ten.
constexpr size_t FileBytesMax = 1u << 20;

// A file's bytes. Only a plain file is read, and without waiting (a FIFO would block): what is
// not one, or is longer than FileBytesMax, counts as no file.
std::optional<std::string> ReadWhole(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= FileBytesMax) {
    bytes.emplace();
    char buffer[16 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || bytes->size() + static_cast<size_t>(n) > FileBytesMax) {
        if (n != 0) bytes.reset();
        break;
      }
      bytes->append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return bytes;
}

// Whole or not at all: a new file under a private name of its own (made new, so never through
// a link), renamed over the old one.
bool WriteWhole(const fs::path& path, const std::string& bytes) {
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  for (std::string_view rest = bytes; ok && !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) rest.remove_prefix(static_cast<size_t>(n));
  }
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

// The files as the folder holds them.
FolderFiles ReadFolder(const fs::path& folder, const std::vector<std::string>& names) {
  FolderFiles files;
  for (const std::string& name : names) files[name] = ReadGameFile((folder / name).string());
  return files;
}

// Makes the folder hold `files`; false when it could not. A name that is not a plain file name
// would reach outside the folder: with one, nothing at all is written.
bool PutFolder(const fs::path& folder, const FolderFiles& files) {
  for (const auto& file : files)
    if (!PlainFileName(file.first)) return false;
  bool ok = true;
  for (const auto& [name, bytes] : files) {
    const fs::path path = folder / name;
    if (ReadWhole(path) == bytes) continue;
    if (bytes) {
      ok = WriteWhole(path, *bytes) && ok;
    } else {
      std::error_code e;
      fs::remove(path, e);
      ok = !e && ok;
    }
  }
  return ok;
}

void ChangeFolder(const std::string& path) {
  if (::chdir(path.c_str()) != 0) StopWithError("cannot go into " + path);
}

ReplayFolder::ReplayFolder(const std::string& folder, std::vector<std::string> filesRead)
    : folder_(folder), filesRead_(std::move(filesRead)) {
  std::error_code e;
  base_ = fs::temp_directory_path(e);
  if (e) base_ = "/tmp";
  ClearStale();
  Ready();
}

ReplayFolder::~ReplayFolder() {
  std::error_code e;
  if (!path_.empty()) fs::remove_all(path_, e);
  if (lock_ >= 0) ::close(lock_);
}

bool ReplayFolder::Ready() {
  if (!path_.empty()) return true;
  std::string pattern = (base_ / (std::string(ShadowPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return false;
  // Held as long as the folder is in use: a game that starts later sees it is not stale.
  lock_ = ::open((fs::path(pattern) / LockName).c_str(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    std::error_code e;
    fs::remove_all(pattern, e);
    return false;
  }
  path_ = pattern;
  for (const std::string& name : filesRead_) ShareFile(fs::path(folder_) / name, path_ / name);
  return true;
}

void ReplayFolder::Seed(const FolderFiles& files) {
  if (!Put(files)) StopWithError("cannot write into a folder for replays in " + base_.string());
}

void ReplayFolder::ClearStale() const {
  std::error_code e;
  for (const auto& entry : fs::directory_iterator(base_, e)) {
    const std::string name = entry.path().filename().string();
    struct stat folder {};
    if (!name.starts_with(ShadowPrefix) || ::lstat(entry.path().c_str(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid())
      continue;
    const int fd = ::open((entry.path() / LockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat lock {};
    const bool stale = ::fstat(fd, &lock) == 0 && S_ISREG(lock.st_mode) &&
                       ::time(nullptr) - lock.st_mtime >= StaleAfterSeconds &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale) fs::remove_all(entry.path(), e);
    ::close(fd);
  }
}
