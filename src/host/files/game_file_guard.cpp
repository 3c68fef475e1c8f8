#include "host/files/game_file_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "pc/game_names.h"

bool PlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

std::optional<std::string> GameFileAt(const std::string& path,
                                      const std::vector<std::string>& guarded) {
  // The names the game and the window keep their files under, in the game folder or anywhere.
  constexpr std::string_view exact[] = {SpriteSheetFileName, LevelMapFileName, "window.conf"};
  constexpr std::string_view families[] = {ScoreFileName, SetAsideFileName};
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  for (const std::string_view own : exact)
    if (name == own) return std::string(own);
  for (const std::string_view own : families)
    if (name.starts_with(own)) return std::string(name);
  // Another name for one of them: a link, a hard link, a path through another folder.
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return std::nullopt;
  std::vector<std::string> files = {ScoreFileName, SpriteSheetFileName, LevelMapFileName};
  files.insert(files.end(), guarded.begin(), guarded.end());
  for (const std::string& file : files) {
    struct stat own {};
    if (stat(file.c_str(), &own) == 0 && own.st_dev == target.st_dev && own.st_ino == target.st_ino)
      return file;
  }
  return std::nullopt;
}
