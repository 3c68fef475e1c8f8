/*
 * Copies the packed pictures into the mounted folder, makes that the current directory, and passes
 * the folder's lock on to the page. Enter compares whole files and writes only those that differ.
 */
#include "host/web/game_folder.h"

#include <emscripten.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "pc/game_names.h"

namespace {

// clang-format off
EM_ASYNC_JS(void, HoldFolder, (), {
  await Module.delvorixPage.holdFolder();
});
EM_ASYNC_JS(void, ReleaseFolder, (), {
  await Module.delvorixPage.releaseFolder();
});
// clang-format on

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  // Tested after close(), since buffered bytes may fail to be written only then.
  return static_cast<bool>(out);
}

}  // namespace

bool GameFolder::Enter() {
  for (const char* name : PictureFileNames) {
    const std::string target = std::string(MountPath) + "/" + name;
    const std::optional<std::string> packed = ReadWhole(std::string(PackedPath) + "/" + name);
    if (!packed) continue;  // the game itself says which file is missing
    // A missing target reads as nullopt, which never equals the packed bytes, so it is written
    // too.
    if (ReadWhole(target) != packed && !WriteWhole(target, *packed)) return false;
  }
  return ::chdir(MountPath) == 0;
}

// Returns only once the page's promise settles; the browser can run other work meanwhile.
void GameFolder::Hold() { HoldFolder(); }

void GameFolder::Release() { ReleaseFolder(); }
