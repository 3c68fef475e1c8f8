#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/keyboard.h"  // Key

struct Machine;

// The lines of a recorded session, as the recorder writes them and a save does: the clock and
// date lines, a key's line, the end's line.
std::string StartLines(int64_t startHundredths, int month, int day, int year);
std::string KeyLine(uint64_t at, bool down, Key key);
std::string EndLine(uint64_t at);

// Writes a session as a script: clock and date lines first, then press/release lines with their
// stamps (seconds with 9 decimals, so that they read back to the same cycle), and an end line.
class ScriptRecorder {
 public:
  // Throws ScriptError{0, "cannot write PATH: why"} when the file cannot be written.
  ScriptRecorder(const std::string& path, const Machine& m);
  ~ScriptRecorder();
  ScriptRecorder(const ScriptRecorder&) = delete;
  ScriptRecorder& operator=(const ScriptRecorder&) = delete;
  void Press(uint64_t at, Key key);
  void Release(uint64_t at, Key key);
  void End(uint64_t at);
  // What went wrong while writing, one line naming the file; empty while all is well.
  const std::string& error() const;

 private:
  struct File;
  std::unique_ptr<File> file_;
};
