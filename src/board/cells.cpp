/*
 * Turns a Cell into its top-left pixel, where pictures are stamped and a single probed colour
 * tells what stands there.
 */
#include "board/cells.h"

#include "board/geometry.h"
#include "state/game.h"

int ProbeCell(const Game& game, int col, int row) {
  return ReadPixel(game.pc, ColumnX[col], RowY[row]);
}

void StampCell(Game& game, SpriteId sprite, int col, int row, PutMode mode) {
  PutImage(game.pc, ColumnX[col], RowY[row], game.sprites[sprite], 0, mode);
}

void EraseCell(Game& game, int col, int row) { StampCell(game, SpriteBlank, col, row); }
