#include "board/exit.h"

#include "board/cells.h"
#include "board/geometry.h"
#include "board/search.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

bool AnyEmptyCell(const Game& game) {
  for (int row = 1; row <= BoardRows; ++row)
    for (int col = 1; col <= BoardColumns; ++col)
      if (ProbeCell(game, col, row) == CellEmpty) return true;
  return false;
}

}  // namespace

void ShowExit(Game& game) {
  // With no Cell free there is nowhere to put the exit yet: the loop asks again on every pass,
  // and it appears, tune and all, once a Cell has been cleared.
  if (!AnyEmptyCell(game)) {
    game.ExitShown = 0;
    return;
  }
  GameTune(game, "o0 X", "MBL5CDEFGAB");
  CellPick cell;
  SearchCell(
      game, CellDraw{},
      [&game](int col, int row) { return ProbeCell(game, col, row) == CellEmpty; }, cell);
  for (int blink = 0; blink < 4; ++blink) {
    EraseCell(game, cell.col, cell.row);
    WaitTicks(game.pc, 2);
    StampCell(game, SpriteExit, cell.col, cell.row);
    WaitTicks(game.pc, 3);
  }
  if (game.HazardsOn != 0)
    for (int k = 1; k <= Hazards; ++k)
      StampCell(game, SpriteHazardIdle, game.HazardCol[k], game.HazardRow[k]);
}
