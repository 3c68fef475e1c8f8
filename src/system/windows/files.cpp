/*
 * Tries a hard link first, then a copy, which fails when `to` already exists.
 */
#include "system/files.h"

#include <windows.h>

bool ShareFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return true;
  std::error_code e;
  return std::filesystem::copy_file(from, to, e) && !e;
}
