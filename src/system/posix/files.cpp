/*
 * Links symbolically and reports failure without throwing; an existing `to` gives false.
 */
#include "system/files.h"

bool ShareFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code e;
  std::filesystem::create_symlink(from, to, e);
  return !e;
}
