// Reads arbitrary bytes as the score file. The reader must answer Read or Damaged and never
// crash; a damaged file leaves the empty table. What it reads must survive a rewrite: the
// file written from that table reads back, writing it again gives the same bytes, and a new
// entry can always be written into it.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scores/scorefile.h"

namespace {

const std::string& FuzzFile() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("scorefile_fuzz_" + std::to_string(getpid()) + ".scr"))
                                      .string();
  return path;
}

bool WriteBytes(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteBytes(FuzzFile(), data, size)) return 0;
  TopTen table;
  const ScoreRead result = ReadScoreFile(table, FuzzFile());
  if (result == ScoreRead::Missing) std::abort();
  if (result == ScoreRead::Damaged && table != EmptyTopTen()) std::abort();
  if (result == ScoreRead::Read) {
    const std::string written = ScoreFileText(table);
    if (!WriteBytes(FuzzFile(), written.data(), written.size())) return 0;
    TopTen again;
    if (ReadScoreFile(again, FuzzFile()) != ScoreRead::Read || ScoreFileText(again) != written)
      std::abort();
    // Whatever table was read, a game's end can write it back with its entry: the writer's own
    // check that the new table reads back whole never refuses one.
    const ScoreFileUpdate u = AddToScoreFile({"FUZ", 1, 1, "01-01-1991"}, FuzzFile());
    if (!u.saved && u.error == EINVAL) std::abort();
  }
  std::remove(FuzzFile().c_str());
  return 0;
}
