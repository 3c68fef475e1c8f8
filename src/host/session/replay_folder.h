#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/session/save_file.h"  // FolderFiles

// The files of `names` as `folder` holds them.
FolderFiles ReadFolder(const std::filesystem::path& folder, const std::vector<std::string>& names);
// Makes the folder hold `files`; false when it could not. A name that is not a plain file name
// would reach outside the folder: with one, nothing at all is written.
bool PutFolder(const std::filesystem::path& folder, const FolderFiles& files);
// Goes into `path`, or stops the program.
void ChangeFolder(const std::string& path);

// A folder of the session's own where replays run: it holds the files the program writes as
// they were at the moment the replay starts from, and reaches the ones it only reads, so that
// a replay sees the folder as it was and leaves the game folder alone.
class ReplayFolder {
 public:
  ReplayFolder(const std::string& folder, std::vector<std::string> filesRead);
  ~ReplayFolder();
  ReplayFolder(const ReplayFolder&) = delete;
  ReplayFolder& operator=(const ReplayFolder&) = delete;

  // The folder is there, made now if it was not (a full disk may have kept it from being made).
  bool Ready();
  // Makes it hold `files`; false when it could not.
  bool Put(const FolderFiles& files) { return Ready() && PutFolder(path_, files); }
  // As Put, where the replay cannot do without.
  void Seed(const FolderFiles& files);
  std::string path() const { return path_.string(); }

 private:
  static constexpr const char* ShadowPrefix = "delvorix-replay-";
  static constexpr const char* LockName = ".lock";
  // A lock file younger than this may be one whose game has not locked it yet.
  static constexpr int64_t StaleAfterSeconds = 60;

  // What a game of this user that was killed left behind: its folder, whose lock nobody holds.
  // A folder without a lock file, or another's, or a link, is left alone.
  void ClearStale() const;

  std::string folder_;
  std::vector<std::string> filesRead_;
  std::filesystem::path base_, path_;
  int lock_ = -1;
};
