/*
 * Reads session scripts, plays them in emulated time and records sessions in the same language.
 * ParseScript runs each line through Tokens and Parser, which keeps a running time in cycles and
 * stamps each command with it; a fault in the text throws ScriptError. ScriptPlayer takes the
 * commands in that order: RunUntil moves the machine's clock to the next stamp that is due and
 * hands the commands there to Carry, and the end of the script or a failed write throws
 * ProgramExit. ScriptRecorder writes its lines with times that the parser turns back into the same
 * cycles.
 */
#include "host/script.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <istream>
#include <string_view>

#include "host/png.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/pckeys.h"
#include "platform/stop.h"

namespace {

using u128 = unsigned __int128;

constexpr uint64_t NanosPerSecond = 1'000'000'000;
// Far beyond any session, and far below UINT64_MAX, which means "nothing left".
constexpr uint64_t MaxSeconds = 1'000'000'000;
constexpr uint64_t MaxCycles = MaxSeconds * PitHz;

// The views point into `line`, which must outlive them. The line "at 2.5 key a # go" gives at,
// 2.5, key and a, while a # inside a word stays part of it. Carriage return counts as a blank, so
// CR LF line ends do no harm.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> out;
  constexpr std::string_view blanks = " \t\r\v\f";
  size_t at = 0;
  while (true) {
    at = line.find_first_not_of(blanks, at);
    if (at == std::string_view::npos) break;
    if (line[at] == '#') break;  // the rest of the line is a comment
    size_t end = line.find_first_of(blanks, at);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A run of at most `maxDigits` digits as a number; false for anything else.
bool ReadNumber(std::string_view s, size_t maxDigits, uint64_t& value) {
  if (!AllDigits(s) || s.size() > maxDigits) return false;
  value = 0;
  for (char c : s) value = value * 10 + static_cast<uint64_t>(c - '0');
  return true;
}

// Seconds ("2.5"), or ticks ("3t"), as cycles.
bool ParseTime(std::string_view text, uint64_t& cycles) {
  if (text.size() > 1 && text.back() == 't') {
    uint64_t ticks = 0;
    // Eighteen digits fit in 64 bits, and the limit is divided rather than the ticks multiplied,
    // so nothing overflows before the check.
    if (!ReadNumber(text.substr(0, text.size() - 1), 18, ticks) ||
        ticks > MaxCycles / CyclesPerTick)
      return false;
    cycles = ticks * CyclesPerTick;
    return true;
  }
  return ParseSecondsToCycles(std::string(text), cycles);
}

bool ParseClock(std::string_view text, int64_t& hundredths) {
  uint64_t hh = 0, mm = 0, ss = 0, cc = 0;
  std::string_view rest = text;
  // Takes the number up to `sep` off the front of `rest`; a `sep` of 0 takes all that is left, so
  // an extra character at the end makes ReadNumber fail.
  auto field = [&rest](char sep, uint64_t& v) {
    const size_t end = sep ? rest.find(sep) : rest.size();
    if (end == std::string_view::npos) return false;
    if (!ReadNumber(rest.substr(0, end), 2, v)) return false;
    rest = sep ? rest.substr(end + 1) : std::string_view{};
    return true;
  };
  const bool hasHundredths = text.find('.') != std::string_view::npos;
  if (!field(':', hh) || !field(':', mm) || !field(hasHundredths ? '.' : 0, ss)) return false;
  // Both digits are required here, as .5 would otherwise count as 5 hundredths and not 50.
  if (hasHundredths && (rest.size() != 2 || !field(0, cc))) return false;
  if (hh > 23 || mm > 59 || ss > 59 || cc > 99) return false;
  // 12:34:56.78 becomes ((12 * 60 + 34) * 60 + 56) * 100 + 78 = 4529678.
  hundredths = static_cast<int64_t>(((hh * 60 + mm) * 60 + ss) * 100 + cc);
  return true;
}

bool IsLeapYear(uint64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// MM-DD-YYYY within the years a PC's calendar keeps (1980..2099).
bool ParseDate(std::string_view text, int& month, int& day, int& year) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  uint64_t mo = 0, d = 0, y = 0;
  if (!ReadNumber(text.substr(0, 2), 2, mo) || !ReadNumber(text.substr(3, 2), 2, d) ||
      !ReadNumber(text.substr(6, 4), 4, y))
    return false;
  constexpr int daysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || y < 1980 || y > 2099) return false;
  // 02-29-2000 passes, 2000 being divisible by 400, and 02-29-1991 does not. The results are
  // written only once every check has passed.
  const uint64_t days = daysIn[mo - 1] + (mo == 2 && IsLeapYear(y) ? 1 : 0);
  if (d < 1 || d > days) return false;
  month = static_cast<int>(mo);
  day = static_cast<int>(d);
  year = static_cast<int>(y);
  return true;
}

std::string Quoted(std::string_view s) {
  constexpr size_t shown = 40;
  std::string out = "'";
  out += s.substr(0, shown);
  if (s.size() > shown) out += "...";
  return out + "'";
}

// One Parser reads one script: Run moves the result out at the end, and now_ and line_ carry on
// from line to line. now_ never falls and never exceeds MaxCycles, so the commands come out in
// order of time.
class Parser {
 public:
  Script Run(std::istream& in) {
    std::string text;
    while (std::getline(in, text)) {
      ++line_;
      Line(Tokens(text));
    }
    if (in.bad()) Error("cannot read the script");
    return std::move(script_);
  }

 private:
  [[noreturn]] void Error(const std::string& why) const { throw ScriptError{line_, why}; }

  uint64_t Time(std::string_view text) const {
    uint64_t cycles = 0;
    if (!ParseTime(text, cycles))
      Error("bad time " + Quoted(text) + " (seconds with up to 9 decimals, or ticks as 3t)");
    return cycles;
  }

  Key KeyArgument(const std::vector<std::string_view>& t) const {
    if (t.size() < 2) Error(std::string(t[0]) + " needs a key name");
    if (t.size() > 2) Error("unexpected " + Quoted(t[2]) + " after the key");
    const auto key = KeyFromName(t[1]);
    if (!key) Error("bad key " + Quoted(t[1]));
    return *key;
  }

  void Only(const std::vector<std::string_view>& t, size_t count) const {
    if (t.size() > count) Error("unexpected " + Quoted(t[count]));
  }

  void Add(ScriptOp op, Key key = {}, std::string path = {}, bool aspect = false) {
    script_.commands.push_back({now_, op, key, std::move(path), aspect, line_});
  }

  void Line(std::vector<std::string_view> t) {
    if (t.empty()) return;
    // These two set the start of the session and leave now_ alone; a second clock or date line
    // replaces the first. Behind an at or a wait they reach Command, which refuses them.
    if (t[0] == "clock" || t[0] == "date") {
      if (t.size() < 2) Error(std::string(t[0]) + " needs a value");
      Only(t, 2);
      if (t[0] == "clock" && !ParseClock(t[1], script_.startHundredths))
        Error("bad clock " + Quoted(t[1]) + " (HH:MM:SS.hh, 00:00:00.00 to 23:59:59.99)");
      if (t[0] == "date" && !ParseDate(t[1], script_.month, script_.day, script_.year))
        Error("bad date " + Quoted(t[1]) + " (MM-DD-YYYY, a real day of 1980 to 2099)");
      return;
    }
    if (t[0] == "at" || t[0] == "wait") {
      if (t.size() < 2) Error(std::string(t[0]) + " needs a time");
      const uint64_t time = Time(t[1]);
      const bool isAt = t[0] == "at";
      if (isAt) {
        if (time < now_)
          Error("time goes backwards: " + Quoted(t[1]) + " is before the last command");
        now_ = time;
      } else {
        // After "at 2", the line "wait 0.5 press a" stamps its press at 2.5 seconds. now_ is at
        // most MaxCycles, so the subtraction cannot wrap.
        if (time > MaxCycles - now_) Error("time too far ahead");
        now_ += time;
      }
      t.erase(t.begin(), t.begin() + 2);
      if (t.empty()) {
        if (isAt) Error("at needs a command after the time");
        return;  // a bare wait only moves the time on
      }
    }
    Command(t);
  }

  void Command(const std::vector<std::string_view>& t) {
    const std::string_view op = t[0];
    if (op == "press" || op == "release" || op == "key") {
      const Key key = KeyArgument(t);
      // The word key passes both tests: a press, then a release with the same stamp.
      if (op != "release") Add(ScriptOp::Press, key);
      if (op != "press") Add(ScriptOp::Release, key);
    } else if (op == "shot") {
      if (t.size() < 2) Error("shot needs a file name");
      bool aspect = false;
      if (t.size() > 2) {
        if (t[2] != "4:3") Error("unexpected " + Quoted(t[2]) + " after the file name (only 4:3)");
        aspect = true;
      }
      Only(t, 3);
      Add(ScriptOp::Shot, {}, std::string(t[1]), aspect);
    } else if (op == "dump") {
      if (t.size() < 2) Error("dump needs a file name");
      Only(t, 2);
      Add(ScriptOp::Dump, {}, std::string(t[1]));
    } else if (op == "end") {
      Only(t, 1);
      Add(ScriptOp::End);
    } else if (op == "clock" || op == "date") {
      Error(std::string(op) + " is the start of the session and takes no time");
    } else {
      Error("unknown command " + Quoted(op));
    }
  }

  Script script_;
  uint64_t now_ = 0;
  int line_ = 0;
};

std::string TwoDigits(int64_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(v % 100));
  return text;
}

}  // namespace

bool ParseSecondsToCycles(const std::string& text, uint64_t& cycles) {
  const std::string_view s = text;
  const size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view frac =
      dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  // Both "5." and ".5" are accepted, a lone point is not.
  if (whole.empty() && frac.empty()) return false;
  uint64_t seconds = 0, fraction = 0;
  if (!whole.empty() && !ReadNumber(whole, 10, seconds)) return false;
  if (dot != std::string_view::npos && !frac.empty() && !ReadNumber(frac, 9, fraction))
    return false;
  // Brings the fraction to nanoseconds: the 5 of 0.5 is multiplied by ten eight times, giving
  // 500000000.
  for (size_t i = frac.size(); i < 9; ++i) fraction *= 10;
  const u128 ns = static_cast<u128>(seconds) * NanosPerSecond + fraction;
  // The product with PitHz can pass 64 bits, so it is worked out in 128 and narrowed only after
  // the range check. Adding half the divisor rounds to the nearest cycle.
  const u128 rounded = (ns * PitHz + NanosPerSecond / 2) / NanosPerSecond;
  if (rounded > MaxCycles) return false;
  cycles = static_cast<uint64_t>(rounded);
  return true;
}

std::string CyclesToSecondsText(uint64_t cycles) {
  // Rounds to the nearest nanosecond, an error of at most half of one, which the rounding to whole
  // cycles in ParseSecondsToCycles takes out again. PitHz cycles give 1.000000000.
  const u128 ns = (static_cast<u128>(cycles) * NanosPerSecond + PitHz / 2) / PitHz;
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%09llu",
                static_cast<unsigned long long>(ns / NanosPerSecond),
                static_cast<unsigned long long>(ns % NanosPerSecond));
  return text;
}

Script ParseScript(std::istream& in) { return Parser().Run(in); }

Script LoadScript(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ScriptError{0, "cannot read the script"};
  Script script = ParseScript(in);
  // The name is set after parsing, so a ScriptError from ParseScript carries a line but no path.
  script.name = path;
  return script;
}

void ApplyStart(const Script& script, Machine& m) {
  m.clock.startHundredths = script.startHundredths;
  m.clock.startMonth = script.month;
  m.clock.startDay = script.day;
  m.clock.startYear = script.year;
}

ScriptPlayer::ScriptPlayer(Script script) : script_(std::move(script)) {}

uint64_t ScriptPlayer::NextAt() const {
  return next_ < script_.commands.size() ? script_.commands[next_].at : UINT64_MAX;
}

uint64_t ScriptPlayer::RunUntil(Machine& m, uint64_t until) {
  if (next_ >= script_.commands.size()) throw ProgramExit{0, {}};
  const uint64_t stamp = script_.commands[next_].at;
  // Time never runs back: a command the clock has passed happens now.
  const uint64_t at = std::max(stamp, m.clock.now);
  if (at > until) return until;
  // Shots and dumps show the moment of their stamp.
  m.clock.now = at;
  // Compares with the stamp, not with `at`: of late commands stamped 100 and 110 with the clock at
  // 130, this call carries out the first and the next call the second, both at 130 if the clock
  // has not moved. next_ moves on before Carry runs, so a command that throws is not met again.
  while (next_ < script_.commands.size() && script_.commands[next_].at == stamp)
    Carry(m, script_.commands[next_++]);
  return at;
}

void ScriptPlayer::Fail(const ScriptCommand& c, const std::string& why) const {
  std::string where = script_.name.empty() ? "line " : script_.name + ":";
  throw ProgramExit{1, where + std::to_string(c.line) + ": " + why};
}

void ScriptPlayer::Carry(Machine& m, const ScriptCommand& c) {
  switch (c.op) {
    case ScriptOp::Press:
      KeyDown(m, c.key, m.clock.now);
      break;
    case ScriptOp::Release:
      KeyUp(m, c.key.scan, m.clock.now);
      break;
    case ScriptOp::Shot:
      if (!WriteScreenPng(c.path, m, c.aspect)) Fail(c, "cannot write " + c.path);
      break;
    case ScriptOp::Dump: {
      std::string state = m.dumpState ? m.dumpState() : std::string{};
      const std::string platform =
          "Clock=" + ReadClock(m) + "\nCycle=" + std::to_string(m.clock.now) + "\n";
      // The platform's lines join the name=value lines, so that the board stays last.
      size_t board = state.rfind("\nboard\n");
      // The start of the board section, or the end of the text when there is none. A board at the
      // very start has no newline before it and needs its own test. In "Score=5", newline,
      // "board", the match is at 7 and the lines go in at 8, after that newline.
      board = state.starts_with("board\n") ? 0
              : board == std::string::npos ? state.size()
                                           : board + 1;
      state.insert(board, platform);
      std::ofstream out(c.path, std::ios::binary);
      out << state;
      // Closing writes out what is still buffered, so that a full disk is noticed by the check
      // below.
      out.close();
      if (!out) Fail(c, "cannot write " + c.path);
      break;
    }
    case ScriptOp::End:
      throw ProgramExit{0, {}};
  }
}

// `last` is the latest time written: an event at cycle 480 after one at 500 is written as 500 and
// keeps its place in the order.
struct ScriptRecorder::File {
  std::ofstream out;
  uint64_t last = 0;

  void Line(uint64_t at, const std::string& command) {
    last = std::max(last, at);  // a replay rejects time that runs back
    out << "at " << CyclesToSecondsText(last) << ' ' << command << '\n';
    out.flush();  // a session that dies still leaves what it played
  }
};

ScriptRecorder::ScriptRecorder(const std::string& path, const Machine& m)
    : file_(std::make_unique<File>()) {
  file_->out.open(path, std::ios::binary | std::ios::trunc);
  if (!file_->out) throw ScriptError{0, "cannot write " + path};
  // The reverse of ParseClock: 4529678 gives 12, 34, 56 and 78.
  const int64_t h = m.clock.startHundredths;
  file_->out << "# a recorded session\n"
             << "clock " << TwoDigits(h / 360000) << ':' << TwoDigits(h / 6000 % 60) << ':'
             << TwoDigits(h / 100 % 60) << '.' << TwoDigits(h % 100) << '\n'
             << "date " << TwoDigits(m.clock.startMonth) << '-' << TwoDigits(m.clock.startDay)
             << '-' << m.clock.startYear << '\n';
  file_->out.flush();
}

// Defined here because unique_ptr can destroy a File only where that type is complete.
ScriptRecorder::~ScriptRecorder() = default;

namespace {
// A "#" would read back as a comment; such keys are written raw.
std::string RecordedName(Key key) {
  std::string name = KeyName(key);
  if (name.starts_with('#')) name = std::to_string(key.ascii) + "/" + std::to_string(key.scan);
  return name;
}
}  // namespace

void ScriptRecorder::Press(uint64_t at, Key key) { file_->Line(at, "press " + RecordedName(key)); }
void ScriptRecorder::Release(uint64_t at, Key key) {
  file_->Line(at, "release " + RecordedName(key));
}
// This stamp keeps the idle time after the last key: without the line a replay ends at the call
// after its last command.
void ScriptRecorder::End(uint64_t at) { file_->Line(at, "end"); }
