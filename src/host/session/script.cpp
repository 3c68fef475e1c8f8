/*
 * Turns session scripts into time-stamped commands and converts times between decimal seconds and
 * emulated cycles. A reader fills a buffer from a descriptor or a stream, cuts lines out of it and
 * hands each to the parser, which sets the start clock and date or appends commands to a short
 * queue that Next drains. Construction already reads up to the first command, so the start is
 * complete before a caller can ask for it. The parser keeps the running time, so lines must reach
 * it in order.
 */
#include "host/session/script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string_view>

#include "host/files/quit.h"
#include "pc/clock.h"
#include "pc/pckeys.h"
#include "pc/stop.h"

namespace {

using u128 = unsigned __int128;

constexpr uint64_t NanosPerSecond = 1'000'000'000;
// Far beyond any session, and far below UINT64_MAX, which means "nothing left".
constexpr uint64_t MaxSeconds = 1'000'000'000;
constexpr uint64_t MaxCycles = MaxSeconds * PitHz;

// The pieces are views into `line` and last no longer than that text. A '#' opens a comment only
// where a piece would begin: `shot a#1` keeps the name `a#1`, while `shot #1` is left without one.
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
  // The digit limit keeps the sum from overflowing: the largest one passed is 18, and 18 digits
  // fit in 64 bits. Empty text fails in AllDigits.
  if (!AllDigits(s) || s.size() > maxDigits) return false;
  value = 0;
  for (char c : s) value = value * 10 + static_cast<uint64_t>(c - '0');
  return true;
}

// Seconds ("2.5"), or ticks ("3t"), as cycles.
bool ParseTime(std::string_view text, uint64_t& cycles) {
  if (text.size() > 1 && text.back() == 't') {
    uint64_t ticks = 0;
    // Dividing the limit, rather than multiplying the ticks first, keeps the test itself from
    // overflowing.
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
  // Takes one field off the front of `rest`, up to `sep`, or all that is left when `sep` is 0.
  auto field = [&rest](char sep, uint64_t& v) {
    const size_t end = sep ? rest.find(sep) : rest.size();
    if (end == std::string_view::npos) return false;
    if (!ReadNumber(rest.substr(0, end), 2, v)) return false;
    rest = sep ? rest.substr(end + 1) : std::string_view{};
    return true;
  };
  const bool hasHundredths = text.find('.') != std::string_view::npos;
  if (!field(':', hh) || !field(':', mm) || !field(hasHundredths ? '.' : 0, ss)) return false;
  // Both digits are required, since `.5` would otherwise count as 5 hundredths instead of 50.
  if (hasHundredths && (rest.size() != 2 || !field(0, cc))) return false;
  if (hh > 23 || mm > 59 || ss > 59 || cc > 99) return false;
  // 12:30:05.25 gives ((12 * 60 + 30) * 60 + 5) * 100 + 25 = 4500525.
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
  // 02-29-2000 passes because 2000 divides by 400; 02-29-2001 fails. The results are stored after
  // the last check, so a refused date leaves the caller's values alone.
  const uint64_t days = daysIn[mo - 1] + (mo == 2 && IsLeapYear(y) ? 1 : 0);
  if (d < 1 || d > days) return false;
  month = static_cast<int>(mo);
  day = static_cast<int>(d);
  year = static_cast<int>(y);
  return true;
}


}  // namespace

// Turns lines into commands, keeping the time that "wait" counts from.
class ScriptReader::Parser {
 public:
  explicit Parser(Script& start) : start_(start) {}

  // The commands of one line (a "key" line makes two) onto the end of `out`.
  void Line(std::string_view text, int line, std::deque<ScriptCommand>& out) {
    line_ = line;
    out_ = &out;
    Take(Tokens(text));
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
    out_->push_back({now_, op, key, std::move(path), aspect, line_});
    started_ = true;
  }

  // Handles start lines and the time prefix, then passes the rest of the line to Command. `at`
  // sets the running time and `wait` adds to it: `at 5 press a` followed by `wait 2 release a`
  // puts the release at 7 seconds.
  void Take(std::vector<std::string_view> t) {
    if (t.empty()) return;
    if (t[0] == "clock" || t[0] == "date") {
      if (t.size() < 2) Error(std::string(t[0]) + " needs a value");
      Only(t, 2);
      // Read as the session goes, the start must be known before anything happens.
      if (started_) Error(std::string(t[0]) + " belongs before the first command");
      if (t[0] == "clock" && !ParseClock(t[1], start_.startHundredths))
        Error("bad clock " + Quoted(t[1]) + " (HH:MM:SS.hh, 00:00:00.00 to 23:59:59.99)");
      if (t[0] == "date" && !ParseDate(t[1], start_.month, start_.day, start_.year))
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

  // Any time prefix is already gone, so a clock or date that arrives here stood behind one. `key`
  // passes both tests below, giving two commands with one stamp.
  void Command(const std::vector<std::string_view>& t) {
    const std::string_view op = t[0];
    if (op == "press" || op == "release" || op == "key") {
      const Key key = KeyArgument(t);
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

  Script& start_;
  std::deque<ScriptCommand>* out_ = nullptr;
  uint64_t now_ = 0;
  int line_ = 0;
  bool started_ = false;
};


// Either side of the dot may be missing, but not both: `5.` and `.5` are read, `.` is refused.
bool ParseSecondsToCycles(const std::string& text, uint64_t& cycles) {
  const std::string_view s = text;
  const size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view frac =
      dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
  if (whole.empty() && frac.empty()) return false;
  uint64_t seconds = 0, fraction = 0;
  if (!whole.empty() && !ReadNumber(whole, 10, seconds)) return false;
  if (dot != std::string_view::npos && !frac.empty() && !ReadNumber(frac, 9, fraction))
    return false;
  // Scales the decimals to nanoseconds by the number of digits written: the 5 of `2.5` becomes
  // 500000000, the 05 of `2.05` becomes 50000000.
  for (size_t i = frac.size(); i < 9; ++i) fraction *= 10;
  const u128 ns = static_cast<u128>(seconds) * NanosPerSecond + fraction;
  // Ten digits of seconds bring `ns` near 10^19, so the product needs 128 bits. Adding half the
  // divisor rounds to the nearest cycle.
  const u128 rounded = (ns * PitHz + NanosPerSecond / 2) / NanosPerSecond;
  if (rounded > MaxCycles) return false;
  cycles = static_cast<uint64_t>(rounded);
  return true;
}

std::string CyclesToSecondsText(uint64_t cycles) {
  // Rounding to the nearest nanosecond is off by at most half of one. While a cycle lasts longer
  // than a nanosecond, that is under half a cycle, so ParseSecondsToCycles rounds back to the same
  // count.
  const u128 ns = (static_cast<u128>(cycles) * NanosPerSecond + PitHz / 2) / PitHz;
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%09llu",
                static_cast<unsigned long long>(ns / NanosPerSecond),
                static_cast<unsigned long long>(ns % NanosPerSecond));
  return text;
}

namespace {
constexpr size_t ReadBytes = 64 * 1024;

std::string Why(int error) { return std::strerror(error); }
}  // namespace

ScriptReader::ScriptReader(const std::string& path) : ScriptReader(path, Limits{}) {}

// Opens first and inspects the descriptor afterwards, so the checks hold for the very file that
// will be read. The size test covers regular files alone; Fill counts the bytes of everything
// else.
ScriptReader::ScriptReader(const std::string& path, Limits limits) : limits_(std::move(limits)) {
  start_.name = path;
  // Not even the open may wait: a FIFO's would until someone opens it for writing.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw ScriptError{0, "cannot read the script: " + Why(errno)};
  struct stat st {};
  std::string why;
  if (fstat(fd_, &st) != 0)
    why = "cannot read the script: " + Why(errno);
  else if (S_ISDIR(st.st_mode))
    why = "cannot read the script: " + Why(EISDIR);
  else if (limits_.plainFileOnly && !S_ISREG(st.st_mode))
    why = "not a plain file";
  else if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limits_.maxBytes)
    why = "longer than " + std::to_string(limits_.maxBytes) + " bytes";
  if (!why.empty()) {
    ::close(fd_);
    fd_ = -1;
    throw ScriptError{0, why};
  }
  fifo_ = S_ISFIFO(st.st_mode);
  try {
    Open();
  } catch (...) {
    // Not constructed, so not destroyed: the file is closed here.
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

ScriptReader::ScriptReader(std::istream& in, std::string name) : in_(&in) {
  start_.name = std::move(name);
  Open();
}

ScriptReader::~ScriptReader() {
  if (fd_ >= 0) ::close(fd_);
}

// The source must be set before this runs. A script without commands is read to its end here.
void ScriptReader::Open() {
  buffer_ = std::make_unique<char[]>(ReadBytes);
  parser_ = std::make_unique<Parser>(start_);
  // The start lines, up to the first command, which waits in `pending_`.
  std::string line;
  while (pending_.empty() && ReadLine(line)) Take(line);
}

// ReadLine has already counted this line, so `line_` is its number. Only a '#' in the first column
// reaches the callback.
void ScriptReader::Take(const std::string& line) {
  if (limits_.comments && line.starts_with('#')) limits_.comments(line, line_);
  parser_->Line(line, line_, pending_);
}

// How long one look at a silent FIFO lasts before the quit signal is looked at again.
constexpr int FifoLookMs = 100;

// Returns once a read would not block, which includes a writer that hung up. A timeout or an
// interrupted poll comes back to the quit check.
void ScriptReader::WaitForInput() const {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    if (QuitRequested()) throw ProgramExit{0, {}};
    const int n = ::poll(&p, 1, FifoLookMs);
    if (n > 0) return;
    if (n < 0 && errno != EINTR) throw ScriptError{0, "cannot read the script: " + Why(errno)};
  }
}

// Overwrites the buffer, so it may be called only when everything in it has been taken. Returns 0
// at the end of the input.
size_t ScriptReader::Fill() {
  at_ = end_ = 0;
  if (in_) {
    in_->read(buffer_.get(), ReadBytes);
    end_ = static_cast<size_t>(in_->gcount());
    if (end_ == 0 && in_->bad()) throw ScriptError{0, "cannot read the script"};
  } else {
    // A FIFO is looked at first: until a writer comes (and after it went) there is nothing to
    // wait for, and a read says so at once.
    if (fifo_) WaitForInput();
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_.get(), ReadBytes);
      if (n >= 0) {
        end_ = static_cast<size_t>(n);
        break;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        WaitForInput();
        continue;
      }
      if (errno != EINTR) throw ScriptError{0, "cannot read the script: " + Why(errno)};
    }
  }
  read_ += end_;
  // Counting as it reads also bounds input whose length was unknown at opening. The line in
  // progress is not in `line_` yet, hence the + 1.
  if (read_ > limits_.maxBytes)
    throw ScriptError{line_ + 1, "longer than " + std::to_string(limits_.maxBytes) + " bytes"};
  return end_;
}

// Gathers a line, without its line feed, from as many buffer fills as it spans. `any` tells an
// unfinished last line from a plain end: a final `end` without a feed is still returned, and the
// call after it gives false.
bool ScriptReader::ReadLine(std::string& line) {
  line.clear();
  // The end is final: once seen, nothing more is read, even if another writer opens the FIFO.
  if (ended_) return false;
  bool any = false;
  for (;;) {
    if (at_ == end_ && Fill() == 0) {
      ended_ = true;
      if (any) ++line_;  // a last line without its line feed
      return any;
    }
    any = true;
    const char* from = buffer_.get() + at_;
    const auto* feed = static_cast<const char*>(std::memchr(from, '\n', end_ - at_));
    const size_t take = feed ? static_cast<size_t>(feed - from) : end_ - at_;
    // Tested before the append, so `line` stays within the limit even if no line feed ever comes.
    if (line.size() + take > ScriptLineMax)
      throw ScriptError{line_ + 1, "line longer than " + std::to_string(ScriptLineMax) + " bytes"};
    line.append(from, take);
    at_ += take;
    if (feed) {
      ++at_;
      ++line_;
      return true;
    }
  }
}

// Reads past lines that give no command, such as a bare wait. The release of a `key` line is
// handed out before another line is read.
std::optional<ScriptCommand> ScriptReader::Next() {
  std::string line;
  while (pending_.empty() && ReadLine(line)) Take(line);
  if (pending_.empty()) return std::nullopt;
  ScriptCommand c = std::move(pending_.front());
  pending_.pop_front();
  return c;
}

Script ParseScript(std::istream& in) {
  ScriptReader reader(in);
  Script script = reader.start();
  while (auto c = reader.Next()) script.commands.push_back(std::move(*c));
  return script;
}

Script LoadScript(const std::string& path) {
  ScriptReader reader(path);
  Script script = reader.start();
  while (auto c = reader.Next()) script.commands.push_back(std::move(*c));
  return script;
}

std::string Quoted(std::string_view s) {
  constexpr size_t shown = 40;
  std::string out = "'";
  out += s.substr(0, shown);
  if (s.size() > shown) out += "...";
  return out + "'";
}
