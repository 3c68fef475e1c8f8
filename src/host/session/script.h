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

Script ParseScript(std::istream& in);        // the whole script; throws ScriptError
Script LoadScript(const std::string& path);  // throws ScriptError (line 0: cannot read)

// Emulated seconds with up to 9 decimals ("12", "0.5", "3600.000000001") as cycles since
// program start; false when the text is not such a number or is out of range.
bool ParseSecondsToCycles(const std::string& text, uint64_t& cycles);
// The same time written back with 9 decimals, reading back to exactly `cycles`.
std::string CyclesToSecondsText(uint64_t cycles);
// A piece of a script as a message quotes it: in quotes, and cut short after 40 characters.
std::string Quoted(std::string_view s);
