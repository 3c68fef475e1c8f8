/*
 * Writes a session as script text that ScriptReader can read back: the start clock and date, then
 * one line per key event and a closing `end`. The line builders are free functions that only make
 * text; the recorder passes each time through Stamp, then writes and flushes the line.
 */
#include "host/session/script_recorder.h"

#include <algorithm>
#include <cstdio>

#include "host/files/output_file.h"
#include "host/session/script.h"
#include "pc/machine.h"
#include "pc/pckeys.h"

namespace {

std::string TwoDigits(int64_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(v % 100));
  return text;
}

// A "#" would read back as a comment; such keys are written raw.
std::string RecordedName(Key key) {
  // The parser drops a piece that starts with '#', which would leave the command without its key.
  // ASCII 35 with scan code 4 is written as `35/4`.
  std::string name = KeyName(key);
  if (name.starts_with('#')) name = std::to_string(key.ascii) + "/" + std::to_string(key.scan);
  return name;
}
}  // namespace

std::string StartLines(int64_t startHundredths, int month, int day, int year) {
  const int64_t h = startHundredths;
  // Undoes ParseClock: 4500525 splits into 12, 750 % 60 = 30, 45005 % 60 = 5 and 25, giving
  // 12:30:05.25.
  return "clock " + TwoDigits(h / 360000) + ':' + TwoDigits(h / 6000 % 60) + ':' +
         TwoDigits(h / 100 % 60) + '.' + TwoDigits(h % 100) + "\ndate " + TwoDigits(month) + '-' +
         TwoDigits(day) + '-' + std::to_string(year) + '\n';
}

std::string KeyLine(uint64_t at, bool down, Key key) {
  return "at " + CyclesToSecondsText(at) + (down ? " press " : " release ") + RecordedName(key) +
         '\n';
}

std::string EndLine(uint64_t at) { return "at " + CyclesToSecondsText(at) + " end\n"; }

struct ScriptRecorder::File {
  explicit File(const std::string& path) : out(path, OutputFile::Mode::Replace) {}
  OutputFile out;
  // Time of the latest line written. Events at 500 and then 480 both come out as 500, and the
  // parser accepts equal times.
  uint64_t last = 0;

  void Line(const std::string& line) {
    out.Write(line);
    out.Flush();  // a session that dies still leaves what it played
  }
  // A replay rejects time that runs back.
  uint64_t Stamp(uint64_t at) { return last = std::max(last, at); }
};

ScriptRecorder::ScriptRecorder(const std::string& path, const Machine& m)
    : file_(std::make_unique<File>(path)) {
  file_->out.Write("# a recorded session\n" + StartLines(m.clock.startHundredths,
                                                         m.clock.startMonth, m.clock.startDay,
                                                         m.clock.startYear));
  // Only a failure on these first lines throws; Line ignores the result of its flush, so later
  // callers have to ask error().
  if (!file_->out.Flush()) throw ScriptError{0, file_->out.error()};
}

const std::string& ScriptRecorder::error() const { return file_->out.error(); }

// Defaulted here, where File is a complete type that `file_` can delete.
ScriptRecorder::~ScriptRecorder() = default;

void ScriptRecorder::Press(uint64_t at, Key key) {
  file_->Line(KeyLine(file_->Stamp(at), true, key));
}
void ScriptRecorder::Release(uint64_t at, Key key) {
  file_->Line(KeyLine(file_->Stamp(at), false, key));
}
void ScriptRecorder::End(uint64_t at) { file_->Line(EndLine(file_->Stamp(at))); }
