#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/keyboard.h"  // Key

struct Machine;

// A session script that cannot be used: the line it is on (0: the file itself) and why.
struct ScriptError {
  int line = 0;
  std::string message;
};

enum class ScriptOp { Press, Release, Shot, Dump, End };

struct ScriptCommand {
  uint64_t at = 0;  // emulated cycles since program start
  ScriptOp op = ScriptOp::End;
  Key key;              // Press, Release
  std::string path;     // Shot, Dump
  bool aspect = false;  // Shot: "shot FILE 4:3" writes the aspect-correct picture
  int line = 0;
};

struct Script {
  int64_t startHundredths = 12LL * 3600 * 100;  // "clock"
  int month = 1, day = 1, year = 1991;          // "date"
  std::vector<ScriptCommand> commands;          // in order of time; "key" is a Press and a Release
  std::string name;                             // where it came from, for messages; may be empty
};

Script ParseScript(std::istream& in);               // throws ScriptError
Script LoadScript(const std::string& path);         // throws ScriptError (line 0: cannot read)
void ApplyStart(const Script& script, Machine& m);  // start time of day and date into m.clock

// Emulated seconds with up to 9 decimals ("12", "0.5", "3600.000000001") as cycles since
// program start; false when the text is not such a number or is out of range.
bool ParseSecondsToCycles(const std::string& text, uint64_t& cycles);
// The same time written back with 9 decimals, reading back to exactly `cycles`.
std::string CyclesToSecondsText(uint64_t cycles);

// Carries out a script's commands in emulated time.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(Script script);
  // Host::RunUntil without pacing: carries out the commands due at or before `until` that share
  // the earliest stamp (KeyDown/KeyUp with that stamp, shots, dumps; "end" throws ProgramExit{0})
  // and returns that stamp, or `until` when none is due. Once every command has been carried
  // out, the program ends (ProgramExit{0}) at the next call.
  uint64_t RunUntil(Machine& m, uint64_t until);
  uint64_t NextAt() const;  // stamp of the next command, UINT64_MAX when none is left

 private:
  [[noreturn]] void Fail(const ScriptCommand& c, const std::string& why) const;
  void Carry(Machine& m, const ScriptCommand& c);

  Script script_;
  size_t next_ = 0;
};

// Writes a session as a script: clock and date lines first, then press/release lines with their
// stamps (seconds with 9 decimals, so that they read back to the same cycle), and an end line.
class ScriptRecorder {
 public:
  ScriptRecorder(const std::string& path, const Machine& m);  // throws ScriptError if unwritable
  ~ScriptRecorder();
  ScriptRecorder(const ScriptRecorder&) = delete;
  ScriptRecorder& operator=(const ScriptRecorder&) = delete;
  void Press(uint64_t at, Key key);
  void Release(uint64_t at, Key key);
  void End(uint64_t at);

 private:
  struct File;
  std::unique_ptr<File> file_;
};
