#include "scores/topten.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "board/dialog_box.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/picture.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "scores/scorefile.h"
#include "state/game.h"

namespace {

struct Box {
  int x1, y1, x2, y2;
};

constexpr Box TableFrame{14, 10, 614, 178};  // the whole Board
constexpr Box TablePanel{74, 24, 554, 150};  // columns 3-18, rows 2-10

constexpr const char* NewScoreTune = "MBL16O0CDEFGAB";
constexpr const char* NewScoreText = "A NEW TOP 10 SCORE!";
constexpr const char* InitialsPrompt = "INPUT YOUR INITIALS: ---";
constexpr const char* TableTitle = "   * *  TOP 10 DELVORIX SCORES  * *     ";
constexpr const char* TableHeading = "RANK  SCORE    LEVEL     DATE         NAME";
constexpr const char* AnyKeyPrompt = " < PRESS ANY KEY > ";

// The notices about the score file, in the message box.
constexpr const char* DamagedText = " SCORE FILE DAMAGED ";
constexpr const char* UnreadableText = " SCORE FILE UNREADABLE ";
constexpr const char* ScoresNotSavedText = " SCORES NOT SAVED ";
constexpr const char* ScoreNotSavedText = " SCORE NOT SAVED ";
constexpr const char* SetAsideLaterText = " SET ASIDE AT GAME END ";
constexpr size_t BoxTextMax = 28;  // the box holds 30 characters, the blanks round them included

constexpr uint8_t KeyEnter = 13;
constexpr uint8_t FirstInitialCode = 65;  // A
constexpr uint8_t LastInitialCode = 122;  // z
constexpr size_t InitialsMax = 3;
constexpr int RefusedHz = 400, AcceptedHz = 100;
constexpr float KeyToneTicks = 0.1f;

void PaintBox(Machine& pc, const Box& box, int fill, int outline) {
  FillBox(pc, box.x1, box.y1, box.x2, box.y2, fill);
  DrawBox(pc, box.x1, box.y1, box.x2, box.y2, outline);
}

// Two lines in the message box over the Board, until a key; the screen comes back after.
void TellPlayer(Game& game, std::string_view first, std::string_view second) {
  Machine& pc = game.pc;
  SaveScreen(pc);
  DrawDialogBox(pc, 7);
  const auto centred = [](std::string_view text) {
    const int width = DialogBoxRight - DialogBoxLeft + 1;
    return DialogBoxLeft + (width - 8 * static_cast<int>(text.size())) / 2;
  };
  PrintAtPixel(pc, first, centred(first), 83, 4, 7);
  PrintAtPixel(pc, second, centred(second), 96, 4, 7);
  FlushKeys(pc);
  ReadAnyKey(pc);
  RestoreScreen(pc);
}

// Why a file operation failed, in the box's words.
std::string Reason(int error) {
  std::string text = error == EWOULDBLOCK ? "FILE IN USE" : std::strerror(error);
  UpperCase(text);
  if (text.size() > BoxTextMax) text.resize(BoxTextMax);
  return " " + text + " ";
}

std::string KeptAs(const ScoreFileUpdate& u) {
  return " KEPT AS " + std::filesystem::path(u.keptAs).filename().string() + " ";
}

// Every look at the score file is made between these, so that other copies of the game that
// share it (another tab of the page) are seen and kept out meanwhile.
class SharedFiles {
 public:
  explicit SharedFiles(Machine& pc) : pc_(pc) {
    if (pc_.host) pc_.host->BeginSharedFiles(pc_);
  }
  ~SharedFiles() {
    if (pc_.host) pc_.host->EndSharedFiles(pc_);
  }
  SharedFiles(const SharedFiles&) = delete;
  SharedFiles& operator=(const SharedFiles&) = delete;

 private:
  Machine& pc_;
};

// While another game holds the file, the host answers its window; emulated time stands still.
LockWait WaitForFiles(Machine& pc) {
  return [&pc] { return !pc.host || pc.host->WhileFilesBusy(pc); };
}

ScoreFileUpdate Prepare(Machine& pc, const ScoreFileOps& ops) {
  const SharedFiles shared(pc);
  return PrepareScoreFile(ScoreFileName, ops, WaitForFiles(pc));
}

ScoreFileUpdate Add(Machine& pc, const ScoreEntry& entry, const ScoreFileOps& ops) {
  const SharedFiles shared(pc);
  return AddToScoreFile(entry, ScoreFileName, ops, WaitForFiles(pc));
}

// What the game's end found in the file, before the initials. A file that could not be made
// is told here only when no new score will be told about it later.
void TellPrepared(Game& game, const ScoreFileUpdate& u, bool qualifies) {
  switch (u.found) {
    case ScoreRead::Unreadable:
      TellPlayer(game, UnreadableText, Reason(u.error));
      break;
    case ScoreRead::Damaged:
      TellPlayer(game, DamagedText, u.saved || !u.keptAs.empty() ? KeptAs(u) : ScoresNotSavedText);
      break;
    case ScoreRead::Missing:
      if (!u.saved && !qualifies) TellPlayer(game, ScoresNotSavedText, Reason(u.error));
      break;
    case ScoreRead::Read:
      break;
  }
}

// Letters as typed into `initials`, so that they are there however the typing ends.
void ReadInitials(Game& game, std::string& initials) {
  for (;;) {
    const Key key = WaitKey(game.pc);
    if (key.ascii == KeyEnter) break;
    if (key.ascii < FirstInitialCode || key.ascii > LastInitialCode) {
      GameTone(game, RefusedHz, KeyToneTicks);
      continue;
    }
    std::string letter(1, static_cast<char>(key.ascii));
    UpperCase(letter);
    initials += letter;
    GameTone(game, AcceptedHz, KeyToneTicks);
    PrintAt(game.pc, initials, 16, 48, 15, 1);
    if (initials.size() == InitialsMax) break;
  }
}

// Blanks and control codes at either end are not initials; none at all are "???".
std::string FinalInitials(const std::string& typed) {
  size_t begin = 0, end = typed.size();
  while (begin < end && static_cast<unsigned char>(typed[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(typed[end - 1]) <= 32) --end;
  return begin == end ? "???" : typed.substr(begin, end - begin);
}

// The table over the screen until a key; the screen comes back after.
void DrawTable(Game& game, const TopTen& table) {
  Machine& pc = game.pc;
  SaveScreen(pc);
  PaintBox(pc, TableFrame, 7, 4);
  PaintBox(pc, TablePanel, 1, 4);
  PrintAt(pc, TableTitle, 5, 19, 14, 1);
  PrintAt(pc, TableHeading, 7, 19, 11, 1);
  for (int i = 1; i <= 10; ++i) {
    const ScoreEntry& entry = table[i];
    const int row = i + 8;
    // Rank 10 starts a column early, so that every colon stands in column 22.
    const int rankCol = i < 10 ? 20 : 19;
    PrintAt(pc, NumberText(i) + ": " + NumberText(entry.EntryScore), row, rankCol, 15, 1);
    PrintAt(pc, NumberText(entry.EntryLevel), row, 35, 15, 1);
    PrintAt(pc, entry.EntryDate, row, 42, 15, 1);
    PrintAt(pc, entry.Initials, row, 57, 15, 1);
  }
  PrintAt(pc, AnyKeyPrompt, 21, 31, 4, 15);
  FlushKeys(pc);
  ReadAnyKey(pc);
  RestoreScreen(pc);
}

}  // namespace

void EnterTopTen(Game& game, const ScoreFileOps& ops) {
  Machine& pc = game.pc;
  // The game still leaves a whole file behind, qualifying or not.
  const ScoreFileUpdate ready = Prepare(pc, ops);
  const bool qualifies = Qualifies(ready.table, game.Score);
  TellPrepared(game, ready, qualifies);
  if (!qualifies) {
    WaitSeconds(pc, 1);
    return;
  }

  DrawDialogBox(pc, 1, DialogBoxTallBottom);
  GameTune(game, "X", NewScoreTune);
  // A score once announced is kept: a program that ends from here on writes it with the
  // letters typed so far, as Enter would, and then ends.
  std::string typed;
  std::optional<ProgramExit> ended;
  try {
    for (int colour = 2; colour <= 15; ++colour) {
      PrintAtPixel(pc, NewScoreText, 246, 83, colour, 1);
      WaitTicks(pc, 2);
    }
    PrintAtPixel(pc, "SCORE:" + NumberText(game.Score), 255, 96, 11, 1);
    PrintAt(pc, InitialsPrompt, 16, 27, 11, 1);
    ReadInitials(game, typed);
  } catch (const ProgramExit& exit) {
    ended = exit;  // written outside the handler, which a host may need to wait in
  }
  const ScoreFileUpdate added =
      Add(pc, {FinalInitials(typed), game.Score, game.Level, ReadDate(pc)}, ops);
  if (ended) {
    if (!added.saved) {
      const std::string why =
          std::string("score not saved in ") + ScoreFileName + ": " + std::strerror(added.error);
      ended->message = ended->message.empty() ? why : ended->message + "; " + why;
      if (ended->status == 0) ended->status = 1;
    }
    throw *ended;
  }

  if (added.found == ScoreRead::Damaged && !added.keptAs.empty())
    TellPlayer(game, DamagedText, KeptAs(added));
  if (!added.saved) TellPlayer(game, ScoreNotSavedText, Reason(added.error));

  ClearScreen(pc);
  if (added.found == ScoreRead::Unreadable) return;
  // The table as the file holds it now, with the other games' entries that came meanwhile.
  game.SavedClock = ReadClock(pc);
  DrawTable(game, added.table);
  SetClock(pc, game.SavedClock);
}

void EnterTopTen(Game& game) { EnterTopTen(game, SystemScoreFileOps); }

void ShowTopTen(Game& game) { ShowTopTen(game, SystemScoreFileOps); }

void ShowTopTen(Game& game, const ScoreFileOps& ops) {
  Machine& pc = game.pc;
  TopTen table;
  int error = 0;
  ScoreRead found;
  {
    const SharedFiles shared(pc);
    found = LookAtScoreFile(table, ScoreFileName, &error, ops, WaitForFiles(pc));
  }
  if (found == ScoreRead::Missing) return;
  game.SavedClock = ReadClock(pc);
  // Only read here: a damaged file is set aside when a game's end writes the table.
  if (found == ScoreRead::Unreadable) TellPlayer(game, UnreadableText, Reason(error));
  if (found == ScoreRead::Damaged) TellPlayer(game, DamagedText, SetAsideLaterText);
  if (found != ScoreRead::Unreadable) DrawTable(game, table);
  SetClock(pc, game.SavedClock);
}
