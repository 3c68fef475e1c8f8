#include "scores/topten.h"

#include <string>
#include <string_view>
#include <utility>

#include "dialogs/dialogbox.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/picture.h"
#include "platform/text.h"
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

// A damaged file is never overwritten in place: it goes aside for the player to look at.
// False when it could not be moved, so it must not be written over either.
bool PutDamagedFileAside(Game& game) {
  const bool keptAside = SetAsideScoreFile();
  TellPlayer(game, " SCORE FILE DAMAGED ",
             keptAside ? " KEPT AS DELVORIX.BAD " : " SCORES NOT SAVED ");
  return keptAside;
}

std::string ReadInitials(Game& game) {
  std::string initials;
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
  // Blanks and control codes at either end are not initials.
  size_t begin = 0, end = initials.size();
  while (begin < end && static_cast<unsigned char>(initials[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(initials[end - 1]) <= 32) --end;
  initials = initials.substr(begin, end - begin);
  return initials.empty() ? "???" : initials;
}

}  // namespace

void EnterTopTen(Game& game) {
  Machine& pc = game.pc;
  if (FileExists(ScoreFileName) == 0) CreateScoreFile();
  TopTen table;
  bool mayWrite = true;
  if (ReadScoreFile(table) == ScoreRead::Damaged) {
    mayWrite = PutDamagedFileAside(game);
    // The game still leaves a whole file behind, qualifying or not.
    if (mayWrite) CreateScoreFile();
  }

  if (!Qualifies(table, game.Score)) {
    WaitSeconds(pc, 1);
    return;
  }

  DrawDialogBox(pc, 1, DialogBoxTallBottom);
  GameTune(game, "X", NewScoreTune);
  for (int colour = 2; colour <= 15; ++colour) {
    PrintAtPixel(pc, NewScoreText, 246, 83, colour, 1);
    WaitTicks(pc, 2);
  }
  PrintAtPixel(pc, "SCORE:" + NumberText(game.Score), 255, 96, 11, 1);
  PrintAt(pc, InitialsPrompt, 16, 27, 11, 1);

  table[11] = ScoreEntry{ReadInitials(game), game.Score, game.Level, ReadDate(pc)};
  // A score equal to slot 10's qualifies, but the passes can leave it in slot 11, which is
  // never written: the player was promised a place, so it takes slot 10.
  if (SortTopTen(table) == 11) std::swap(table[10], table[11]);
  if (mayWrite && !WriteScoreFile(table))
    TellPlayer(game, " SCORE NOT SAVED ", " DISK WRITE FAILED ");

  ClearScreen(pc);
  ShowTopTen(game);
}

void ShowTopTen(Game& game) {
  Machine& pc = game.pc;
  if (FileExists(ScoreFileName) == 0) return;
  game.SavedClock = ReadClock(pc);
  TopTen table;
  if (ReadScoreFile(table) == ScoreRead::Damaged) PutDamagedFileAside(game);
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
  SetClock(pc, game.SavedClock);
}
