#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/keyboard.h"  // Key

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

// The longest line a script may have; a longer one is refused with its number, so that no
// input (not even /dev/zero) makes the reading hold more than this.
inline constexpr size_t ScriptLineMax = 4096;

// Reads a session script as the session goes, a line at a time: a script of ten hours costs
// what one of ten seconds does. The start (clock and date lines) is read at once, up to the
// first command; clock and date lines after a command are refused.
class ScriptReader {
 public:
  struct Limits {
    bool plainFileOnly = false;      // refuse a FIFO, a device, a socket (a FIFO is waited on)
    uint64_t maxBytes = UINT64_MAX;  // refuse a longer file
    // Lines that begin with '#', as they are read, with their numbers.
    std::function<void(std::string_view line, int number)> comments;
  };
  // The file at `path`; throws ScriptError (line 0: the file cannot be read). It is read
  // without blocking: a FIFO that says nothing is waited on, and a quit signal meanwhile ends
  // the program (ProgramExit{0}).
  explicit ScriptReader(const std::string& path);
  ScriptReader(const std::string& path, Limits limits);
  // Text from `in`, which outlives the reader; `name` is for messages.
  explicit ScriptReader(std::istream& in, std::string name = {});
  ~ScriptReader();
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // Clock, date and name; no commands.
  const Script& start() const { return start_; }
  // The next command in order of time, or nothing once the script has run out. Throws
  // ScriptError for a line that cannot be used.
  std::optional<ScriptCommand> Next();

 private:
  class Parser;
  void Open();
  bool ReadLine(std::string& line);
  void Take(const std::string& line);
  size_t Fill();
  void WaitForInput() const;

  Script start_;
  Limits limits_;
  bool fifo_ = false;
  uint64_t read_ = 0;  // bytes read so far
  int fd_ = -1;
  std::istream* in_ = nullptr;
  std::unique_ptr<Parser> parser_;
  std::deque<ScriptCommand> pending_;  // read, not taken yet: the commands of one line
  int line_ = 0;
  std::unique_ptr<char[]> buffer_;
  size_t at_ = 0, end_ = 0;
  bool ended_ = false;
};

Script ParseScript(std::istream& in);               // the whole script; throws ScriptError
Script LoadScript(const std::string& path);         // throws ScriptError (line 0: cannot read)
void ApplyStart(const Script& script, Machine& m);  // start time of day and date into m.clock

// Emulated seconds with up to 9 decimals ("12", "0.5", "3600.000000001") as cycles since
// program start; false when the text is not such a number or is out of range.
bool ParseSecondsToCycles(const std::string& text, uint64_t& cycles);
// The same time written back with 9 decimals, reading back to exactly `cycles`.
std::string CyclesToSecondsText(uint64_t cycles);

// The lines of a recorded session, as the recorder writes them and a save does: the clock and
// date lines, a key's line, the end's line.
std::string StartLines(int64_t startHundredths, int month, int day, int year);
std::string KeyLine(uint64_t at, bool down, Key key);
std::string EndLine(uint64_t at);

// Where a script's shots and dumps may be written.
struct ScriptOutputs {
  enum class Kind : uint8_t {
    // The user's own script: where it says, but never over one of the game's own files (the
    // score file and its companions, the pictures, window.conf, and whatever `guarded` names).
    Own,
    Ignored,  // a session from someone else: its shots and dumps are passed over
    // Plain file names only (no folder, no leading dot), written into `folder`, and none that
    // the game would take for its own.
    Folder,
  };
  Kind kind = Kind::Own;
  std::vector<std::string> guarded;  // Own: more paths of the game's files
  std::string folder;                // Folder: where they go, ending in '/'
  bool overwrite = true;             // Folder: false: never over a file that is there

  static ScriptOutputs Own(std::vector<std::string> guarded) {
    ScriptOutputs o;
    o.guarded = std::move(guarded);
    return o;
  }
  static ScriptOutputs Ignored() {
    ScriptOutputs o;
    o.kind = Kind::Ignored;
    return o;
  }
  static ScriptOutputs Folder(std::string folder, bool overwrite) {
    ScriptOutputs o;
    o.kind = Kind::Folder;
    o.folder = std::move(folder);
    o.overwrite = overwrite;
    return o;
  }
};

// The game's own file that writing `path` would write over, or nothing. By name: DELVORIX.SCR
// and every name that begins with it (its temporary and lock files), DELVORIX.BAD and its kin,
// DELVORIX.OVL, DELVORIX.OV1, window.conf; and by identity (a link, another name) with these
// names in the current folder and with each of `guarded`.
std::optional<std::string> GameFileAt(const std::string& path,
                                      const std::vector<std::string>& guarded);
// A plain file name: letters, digits, '.', '-', '_', at most 64, not beginning with '.'.
bool PlainFileName(const std::string& name);

// Carries out a script's commands in emulated time.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(Script script, ScriptOutputs outputs = {});
  // Reads the script as it plays. Throws ScriptError when its first command cannot be used;
  // a later line that cannot be used ends the program (ProgramExit{2}) when it is reached.
  explicit ScriptPlayer(std::unique_ptr<ScriptReader> reader, ScriptOutputs outputs = {});
  // Host::RunUntil without pacing: carries out the commands due at or before `until` that share
  // the earliest stamp (KeyDown/KeyUp with that stamp, shots, dumps; "end" throws ProgramExit{0})
  // and returns that stamp, or `until` when none is due. Once every command has been carried
  // out, the program ends (ProgramExit{0}) at the next call.
  uint64_t RunUntil(Machine& m, uint64_t until);
  uint64_t NextAt() const;  // stamp of the next command, UINT64_MAX when none is left

 private:
  // Takes the command after this one; `running`: a bad line ends the program.
  void Advance(bool running);
  void Check(const ScriptCommand& c) const;  // throws ScriptError
  [[noreturn]] void Fail(const ScriptCommand& c, const std::string& why) const;
  void Carry(Machine& m, const ScriptCommand& c);
  void Write(const ScriptCommand& c, Machine& m);

  std::unique_ptr<ScriptReader> reader_;
  std::vector<ScriptCommand> commands_;  // without a reader: the whole script
  size_t taken_ = 0;
  std::optional<ScriptCommand> next_;
  std::string name_;
  ScriptOutputs outputs_;
  bool toldIgnored_ = false;
};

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
