// Feeds arbitrary text to the session-script parser. A ScriptError is the parser's answer to a
// bad script; anything else (another exception, a crash, a sanitizer report) is a fault. A script
// it accepts must keep its promises: commands in order of time, each on a line of the text, and
// its keys, stamps, clock and date coming back the same from a recording of it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/session/script_recorder.h"
#include "pc/machine.h"

namespace {

const std::string& RecordFile() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("script_fuzz_" + std::to_string(getpid()) + ".txt"))
          .string();
  return path;
}

// Lines as std::getline counts them: a last line without its line feed counts too.
int LineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

bool IsKey(const ScriptCommand& c) { return c.op == ScriptOp::Press || c.op == ScriptOp::Release; }

// Records the script's key commands as a session would and reads the recording back.
void CheckRecording(const Script& script) {
  static const auto m = std::make_unique<Machine>();
  ApplyStart(script, *m);
  std::vector<ScriptCommand> keys;
  uint64_t last = 0;
  {
    ScriptRecorder recorder(RecordFile(), *m);
    for (const ScriptCommand& c : script.commands) {
      if (!IsKey(c)) continue;
      keys.push_back(c);
      last = c.at;
      if (c.op == ScriptOp::Press) recorder.Press(c.at, c.key);
      if (c.op == ScriptOp::Release) recorder.Release(c.at, c.key);
    }
    recorder.End(last);
  }
  const Script replay = LoadScript(RecordFile());
  std::remove(RecordFile().c_str());
  if (replay.startHundredths != script.startHundredths || replay.month != script.month ||
      replay.day != script.day || replay.year != script.year ||
      replay.commands.size() != keys.size() + 1 || replay.commands.back().op != ScriptOp::End ||
      replay.commands.back().at != last)
    std::abort();
  for (size_t i = 0; i < keys.size(); ++i) {
    const ScriptCommand& a = keys[i];
    const ScriptCommand& b = replay.commands[i];
    if (a.op != b.op || a.at != b.at || !(a.key == b.key)) std::abort();
  }
}

void CheckAccepted(const Script& script, int lines) {
  uint64_t last = 0;
  for (const ScriptCommand& c : script.commands) {
    if (c.at < last || c.line < 1 || c.line > lines) std::abort();
    last = c.at;
  }
  if (script.startHundredths < 0 || script.startHundredths >= 24LL * 3600 * 100) std::abort();
  if (script.month < 1 || script.month > 12 || script.day < 1 || script.day > 31) std::abort();
  CheckRecording(script);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  Script script;
  try {
    script = ParseScript(in);
  } catch (const ScriptError& e) {
    if (e.line < 1 || e.line > LineCount(text) || e.message.empty()) std::abort();
    return 0;
  }
  // Outside the try: a recording that does not read back is a fault, not a bad input.
  CheckAccepted(script, LineCount(text));
  return 0;
}
