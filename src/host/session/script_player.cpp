/*
 * Plays a script against the machine's emulated clock: key events go to the keyboard, shots and
 * dumps go to files. One command is always fetched ahead into `next_`, from a reader or from a
 * list held whole, and checked as it is fetched. RunUntil compares its stamp with the limit, moves
 * the clock and carries out the commands that share the stamp. The end of a session, a bad line
 * and a failed output all leave by throwing ProgramExit, with codes 0, 2 and 1.
 */
#include "host/session/script_player.h"

#include <string>
#include <utility>

#include "host/files/game_file_guard.h"
#include "host/files/output_file.h"
#include "host/picture/png.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "runtime/timer.h"
#include "shell/dump.h"

void ApplyStart(const Script& script, Machine& m) {
  m.clock.startHundredths = script.startHundredths;
  m.clock.startMonth = script.month;
  m.clock.startDay = script.day;
  m.clock.startYear = script.year;
}

ScriptPlayer::ScriptPlayer(Script script, ScriptOutputs outputs)
    : commands_(std::move(script.commands)), name_(script.name), outputs_(std::move(outputs)) {
  Advance(false);
}

// `name_` reads through the member because the parameter has been moved from by then; this relies
// on `reader_` being declared before `name_`.
ScriptPlayer::ScriptPlayer(std::unique_ptr<ScriptReader> reader, ScriptOutputs outputs)
    : reader_(std::move(reader)), name_(reader_->start().name), outputs_(std::move(outputs)) {
  Advance(false);
}

uint64_t ScriptPlayer::NextAt() const { return next_ ? next_->at : UINT64_MAX; }

void ScriptPlayer::Advance(bool running) {
  try {
    if (reader_) {
      next_ = reader_->Next();
    } else {
      next_.reset();
      if (taken_ < commands_.size()) next_ = std::move(commands_[taken_++]);
    }
    if (next_) Check(*next_);
  } catch (const ScriptError& e) {
    if (!running) throw;
    const std::string where = name_.empty() ? "line " : name_ + ":";
    throw ProgramExit{2, where + std::to_string(e.line) + ": " + e.message};
  }
}

void ScriptPlayer::Check(const ScriptCommand& c) const {
  const bool output = c.op == ScriptOp::Shot || c.op == ScriptOp::Dump;
  if (output && outputs_.kind == ScriptOutputs::Kind::Folder && !PlainFileName(c.path))
    throw ScriptError{c.line, "only a plain file name can be written (" + Quoted(c.path) + ")"};
}

uint64_t ScriptPlayer::RunUntil(Machine& m, uint64_t until) {
  if (!next_) throw ProgramExit{0, {}};
  const uint64_t stamp = next_->at;
  // Time never runs back: a command the clock has passed happens now.
  const uint64_t at = std::max(stamp, m.clock.now);
  if (at > until) return until;
  // Shots and dumps show the moment of their stamp.
  m.clock.now = at;
  // Compares with the stamp, not with `at`: if the clock stands at 1000, commands stamped 900 and
  // 950 both happen at 1000, but in two calls. The command is moved out first because Advance
  // replaces `next_`.
  while (next_ && next_->at == stamp) {
    const ScriptCommand c = std::move(*next_);
    Advance(true);
    Carry(m, c);
  }
  return at;
}

void ScriptPlayer::Fail(const ScriptCommand& c, const std::string& why) const {
  std::string where = name_.empty() ? "line " : name_ + ":";
  throw ProgramExit{1, where + std::to_string(c.line) + ": " + why};
}

namespace {
std::string DumpText(Machine& m) {
  std::string state = RunningGameState(m).value_or("");
  const std::string platform =
      "Clock=" + ReadClock(m) + "\nCycle=" + std::to_string(m.clock.now) + "\n";
  // The platform's lines join the name=value lines, so that the board stays last.
  size_t board = state.rfind("\nboard\n");
  // Inserts after the line feed that precedes the last `board` line: in `a=1\nboard\n` it is found
  // at 3 and the text goes in at 4. Without a board the lines go at the end.
  board = state.starts_with("board\n") ? 0 : board == std::string::npos ? state.size() : board + 1;
  state.insert(board, platform);
  return state;
}
}  // namespace

void ScriptPlayer::Write(const ScriptCommand& c, Machine& m) {
  std::string path = c.path;
  OutputFile::Mode mode = OutputFile::Mode::Replace;
  switch (outputs_.kind) {
    case ScriptOutputs::Kind::Ignored:
      if (!toldIgnored_)
        std::fprintf(stderr,
                     "delvorix: a replay writes none of its shots and dumps (--replay-outputs "
                     "DIR lets it)\n");
      toldIgnored_ = true;
      return;
    case ScriptOutputs::Kind::Folder:
      path = outputs_.folder + c.path;
      if (!outputs_.overwrite) mode = OutputFile::Mode::New;
      break;
    case ScriptOutputs::Kind::Own:
      break;
  }
  // Not even a folder of its own is a place for a file the game would take for its own.
  if (const auto own = GameFileAt(path, outputs_.guarded))
    Fail(c, "will not write over the game's own file " + *own);
  OutputFile file(path, mode);
  if (c.op == ScriptOp::Shot) {
    if (file.ok() && !WriteScreenPng(file.stdio(), m, c.aspect)) file.Failed("the picture failed");
  } else {
    file.Write(DumpText(m));
  }
  // A file that is not ok only skips the picture above; the error is reported here, once the file
  // is closed.
  if (!file.Close()) Fail(c, file.error());
}

// Relies on RunUntil having set the clock, since keys are stamped with `now` and not with the
// command's own time.
void ScriptPlayer::Carry(Machine& m, const ScriptCommand& c) {
  switch (c.op) {
    case ScriptOp::Press:
      KeyDown(m, c.key, m.clock.now);
      break;
    case ScriptOp::Release:
      KeyUp(m, c.key.scan, m.clock.now);
      break;
    case ScriptOp::Shot:
    case ScriptOp::Dump:
      Write(c, m);
      break;
    case ScriptOp::End:
      throw ProgramExit{0, {}};
  }
}
