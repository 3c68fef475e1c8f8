// Feeds arbitrary bytes to the save loader, as a save handed over by anyone. A ScriptError is
// its answer to a bad save; anything else (another exception, a crash, a sanitizer report) is
// a fault. A save it takes must name no file but the game's own top ten, and must write back
// and load back the same. Inputs that begin with '!' instead make a session of their bytes
// (keys, a top ten), which F5's writing must bring back unchanged.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "host/files/game_file_guard.h"
#include "host/files/game_files.h"
#include "host/session/save_file.h"
#include "host/session/script.h"
#include "pc/clock.h"
#include "pc/pckeys.h"

namespace {

namespace fs = std::filesystem;

// A folder of this run's own, the only place anything is written; made for each input and
// gone after it, so that nothing is left behind however the run ends.
const fs::path& Folder() {
  static const fs::path folder =
      fs::temp_directory_path() / ("save_fuzz_" + std::to_string(getpid()));
  return folder;
}

struct InputFolder {
  InputFolder() { fs::create_directories(Folder()); }
  ~InputFolder() {
    std::error_code e;
    fs::remove_all(Folder(), e);
  }
};

int LineCount(std::string_view text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

bool Same(const SavedSession& a, const SavedSession& b) {
  return a.startHundredths == b.startHundredths && a.month == b.month && a.day == b.day &&
         a.year == b.year && a.keys == b.keys && a.end == b.end && a.filesAtStart == b.filesAtStart;
}

// What F5 does with it: the text's lines within bounds, written under a new name, read back.
void CheckWritesBack(const SavedSession& s) {
  const std::string text = SavedSessionText(s);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > ScriptLineMax) std::abort();
  const std::string name = (Folder() / NextSaveName(Folder().string())).string();
  std::string why;
  if (!WriteSave(name, s, &why)) {
    std::fprintf(stderr, "cannot write %s: %s\n", name.c_str(), why.c_str());
    std::abort();
  }
  const SavedSession back = LoadSavedSession(name);
  fs::remove(name);
  if (!Same(back, s)) std::abort();
}

void CheckAccepted(const SavedSession& s) {
  for (const auto& [name, bytes] : s.filesAtStart) {
    if (!PlainFileName(name)) std::abort();
    if (std::find(std::begin(SavedFileNames), std::end(SavedFileNames), name) ==
        std::end(SavedFileNames))
      std::abort();
  }
  if (s.end > SaveEndMax) std::abort();
  uint64_t last = 0;
  for (const KeyEvent& k : s.keys) {
    if (k.at < last || k.at >= s.end) std::abort();
    last = k.at;
  }
  CheckWritesBack(s);
}

// A session from the bytes: keys from them, and a top ten of 64 times the first byte's value
// bytes, the rest of them over and over (so that a short input makes a long table too).
SavedSession SessionOf(std::string_view bytes) {
  SavedSession s;
  if (bytes.empty()) return s;
  const size_t length = static_cast<unsigned char>(bytes[0]) * size_t{64};
  std::optional<std::string> table;
  if (length > 0 && bytes.size() > 1)
    for (table.emplace(); table->size() < length;) table->append(bytes.substr(1));
  if (table) table->resize(length);
  s.filesAtStart[ScoreFileName] = table;
  uint64_t at = 0;
  for (size_t i = 1; i + 2 < bytes.size(); i += 3) {
    at += static_cast<unsigned char>(bytes[i]) * 1000;
    const auto key = KeyFromName(std::to_string(static_cast<unsigned char>(bytes[i + 1])) + "/" +
                                 std::to_string(static_cast<unsigned char>(bytes[i + 2]) & 127));
    if (key) s.keys.push_back({at, *key, (bytes[i + 2] & 128) != 0});
  }
  s.end = at + 1;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const InputFolder folder;
  if (input.starts_with('!')) {
    CheckWritesBack(SessionOf(input.substr(1)));
    return 0;
  }
  const fs::path path = Folder() / "in.txt";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
  SavedSession s;
  try {
    s = LoadSavedSession(path.string());
  } catch (const ScriptError& e) {
    if (e.line < 0 || e.line > LineCount(input) || e.message.empty()) std::abort();
    return 0;
  }
  // Outside the try: a save it took that does not write back the same is a fault.
  CheckAccepted(s);
  return 0;
}
