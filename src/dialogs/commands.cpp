#include "dialogs/commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "board/cells.h"
#include "board/dialog_box.h"
#include "board/geometry.h"
#include "board/search.h"
#include "board/status.h"
#include "dialogs/program_end.h"
#include "pc/display.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/picture.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

constexpr int BoxFill = 7;

enum Line { QuitLine, PauseLine, SoundOffLine, SoundOnLine, RemovingLine, DeductedLine };

struct DialogLine {
  std::string_view text;
  int x, y;
  int fg;
};

constexpr int LineBg = 7;
constexpr std::array<DialogLine, 6> DialogLines{{
    {" QUIT PROGRAM (Y/N)? ", 235, 89, 4},
    {" GAME PAUSED.... ", 256, 89, 4},
    {" SOUND IS OFF ...", 256, 89, 4},
    {" SOUND IS ON ... ", 256, 89, 4},
    {" REMOVING 5 BLOCKS ", 245, 85, 4},
    {"3000 POINTS DEDUCTED", 241, 96, 1},
}};

constexpr double RemovalCost = 3000;
constexpr int MostBlocksRemoved = 5;
constexpr int ConfirmHz = 200;
constexpr float ConfirmTicks = 0.2f;

void PrintLine(Game& game, Line line) {
  const DialogLine& l = DialogLines[line];
  PrintAtPixel(game.pc, l.text, l.x, l.y, l.fg, LineBg);
}

// The time a dialog stays open must not count against the level, so the GameClock is set back
// when it closes.
void OpenDialog(Game& game, Line line) {
  game.SavedClock = ReadClock(game.pc);
  SaveScreen(game.pc);
  DrawDialogBox(game.pc, BoxFill);
  PrintLine(game, line);
}

void CloseDialog(Game& game) {
  RestoreScreen(game.pc);
  SetClock(game.pc, game.SavedClock);
}

bool IsBlock(const Game& game, int col, int row) { return ProbeCell(game, col, row) == CellBlock; }

int CountBlocks(const Game& game) {
  int blocks = 0;
  for (int col = 1; col <= BoardColumns; ++col)
    for (int row = 1; row <= BoardRows; ++row)
      if (IsBlock(game, col, row)) ++blocks;
  return blocks;
}

}  // namespace

void QuitQuestion(Game& game) {
  OpenDialog(game, QuitLine);
  std::string answer(1, ' ');
  WaitAllowedKey(game.pc, "YyNn", answer);
  UpperCase(answer);
  if (answer == "Y") ProgramEnd(game.pc);  // the game in progress is not scored
  CloseDialog(game);
}

void PauseGame(Game& game) {
  OpenDialog(game, PauseLine);
  FlushKeys(game.pc);
  ReadAnyKey(game.pc);
  CloseDialog(game);
}

void ToggleSound(Game& game) {
  const bool switchingOn = game.SoundOff != 0;
  game.SoundOff = switchingOn ? 0 : 1;
  OpenDialog(game, switchingOn ? SoundOnLine : SoundOffLine);
  WaitSeconds(game.pc, 2);
  // Sound is already back on here, so the player hears that it works.
  if (switchingOn) GameTone(game, ConfirmHz, ConfirmTicks);
  CloseDialog(game);
}

void RemoveBlocks(Game& game) {
  Machine& pc = game.pc;
  OpenDialog(game, RemovingLine);
  WaitSeconds(pc, 1);
  PrintLine(game, DeductedLine);
  WaitSeconds(pc, 1);
  GameTone(game, ConfirmHz, ConfirmTicks);
  // The points go before the blocks are counted: a Board without blocks still pays.
  game.Score -= RemovalCost;
  ShowGoldAndScore(game);
  WaitSeconds(pc, 1);
  RestoreScreen(pc);
  ShowGoldAndScore(game);  // the restore brought the old score back

  // The removals are drawn on the live Board, the dialog already gone.
  const int removals = std::min(CountBlocks(game), MostBlocksRemoved);
  const auto isBlock = [&game](int col, int row) { return IsBlock(game, col, row); };
  for (int k = 1; k <= removals; ++k) {
    CellPick pick;
    if (!SearchCell(game, CellDraw{}, isBlock, pick)) break;  // the count leaves one for each k
    GameTone(game, k * 100, 0.3f);
    WaitTicks(pc, 2);
    EraseCell(game, pick.col, pick.row);
  }
  WaitSeconds(pc, 1);
  GameTone(game, ConfirmHz, 1);
  SetClock(pc, game.SavedClock);
}
