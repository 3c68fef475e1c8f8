#include "host/web/game_folder.h"

#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "scores/scorefile.h"

namespace {

constexpr const char* kPictures[] = {"DELVORIX.OVL", "DELVORIX.OV1"};

// clang-format off
EM_JS(void, StartPersisting, (), {
  Module.delvorixPage.persist();
});
EM_ASYNC_JS(void, FinishPersisting, (), {
  await Module.delvorixPage.persisted();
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
  return static_cast<bool>(out);
}

// What tells a change of a file: a rename brings in another node, a write changes the size or
// the time.
std::string FileSignature(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

bool GameFolder::Enter() {
  for (const char* name : kPictures) {
    const std::string target = std::string(kPath) + "/" + name;
    const std::optional<std::string> packed = ReadWhole(std::string(kPacked) + "/" + name);
    if (!packed) continue;  // the game itself says which file is missing
    if (ReadWhole(target) != packed && !WriteWhole(target, *packed)) return false;
  }
  if (::chdir(kPath) != 0) return false;
  written_ = Signature();
  return true;
}

std::string GameFolder::Signature() const {
  return FileSignature(ScoreFileName) + " " + FileSignature(DamagedFileName());
}

void GameFolder::PersistIfChanged() {
  std::string now = Signature();
  if (now == written_) return;
  written_ = std::move(now);
  StartPersisting();
}

void GameFolder::Flush() {
  PersistIfChanged();
  FinishPersisting();
}
