/*
 * Finds a random Cell that passes the caller's test. SearchCell first scans the whole range to
 * prove that one exists, then draws at random, and falls back to a scan from the last draw. The
 * test therefore also runs on Cells that are not picked.
 */
#include "board/search.h"

#include "runtime/random.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

CellPick DrawCell(Game& game, const CellDraw& draw) {
  Randomize(game.pc, ReadTimer(game.pc));
  CellPick pick;
  pick.col = static_cast<int>(Random(game.pc) * static_cast<float>(draw.cols)) + draw.firstCol;
  pick.row = static_cast<int>(Random(game.pc) * static_cast<float>(draw.rows)) + draw.firstRow;
  return pick;
}

// Reading order over the draw's range, starting at `from` and wrapping round.
bool Scan(const CellDraw& draw, const std::function<bool(int, int)>& accept, CellPick from,
          CellPick& pick) {
  const int cells = draw.cols * draw.rows;
  // Cells are numbered from 0 along the rows: with the default draw, column 20 of row 1 is 19, and
  // 20 is column 1 of row 2.
  const int start = (from.row - draw.firstRow) * draw.cols + (from.col - draw.firstCol);
  for (int i = 0; i < cells; ++i) {
    const int at = (start + i) % cells;
    const CellPick cell{at % draw.cols + draw.firstCol, at / draw.cols + draw.firstRow};
    if (accept(cell.col, cell.row)) {
      pick = cell;
      return true;
    }
  }
  return false;
}

}  // namespace

bool SearchCell(Game& game, const CellDraw& draw, const std::function<bool(int, int)>& accept,
                CellPick& pick) {
  CellPick first{draw.firstCol, draw.firstRow};
  if (!Scan(draw, accept, first, pick)) return false;
  int drawsThisTick = 0, ticksWaited = 0;
  for (;;) {
    const CellPick cell = DrawCell(game, draw);
    if (accept(cell.col, cell.row)) {
      pick = cell;
      return true;
    }
    if (++drawsThisTick < DrawsPerTickCycle) continue;
    // Tested before the wait, so 19 batches of 256 draws, 4864 in all, come before the scan.
    if (ticksWaited == SearchTicksBeforeScan) return Scan(draw, accept, cell, pick);
    WaitTicks(game.pc, 1);
    ++ticksWaited;
    drawsThisTick = 0;
  }
}
