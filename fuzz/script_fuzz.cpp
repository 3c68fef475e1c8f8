// Feeds arbitrary text to the session-script parser. A ScriptError is the parser's answer to a
// bad script; anything else (another exception, a crash, a sanitizer report) is a fault. A script
// it accepts must keep its promises: commands in order of time, each on a line of the text, and
// every stamp reading back exactly from the text a recording writes for it.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "host/script.h"

namespace {

// Lines as std::getline counts them: a last line without its line feed counts too.
int LineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

void CheckAccepted(const Script& script, int lines) {
  uint64_t last = 0;
  for (const ScriptCommand& c : script.commands) {
    if (c.at < last || c.line < 1 || c.line > lines) std::abort();
    last = c.at;
    uint64_t back = 0;
    if (!ParseSecondsToCycles(CyclesToSecondsText(c.at), back) || back != c.at) std::abort();
  }
  if (script.startHundredths < 0 || script.startHundredths >= 24LL * 3600 * 100) std::abort();
  if (script.month < 1 || script.month > 12 || script.day < 1 || script.day > 31) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  try {
    CheckAccepted(ParseScript(in), LineCount(text));
  } catch (const ScriptError& e) {
    if (e.line < 1 || e.line > LineCount(text) || e.message.empty()) std::abort();
  }
  return 0;
}
