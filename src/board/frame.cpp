/*
 * Draws the frame first, because its colour bounds the fill, then puts the men on top of that
 * fill.
 */
#include "board/frame.h"

#include "board/geometry.h"
#include "state/game.h"

void DrawBoardFrame(Game& game) {
  Machine& pc = game.pc;
  DrawBox(pc, ColumnX[1] - 1, RowY[1] - 1, ColumnX[BoardColumns] + CellWidth,
          RowY[BoardRows] + CellHeight, 15);
  FloodFill(pc, 1, 1, 7, 15);

  game.Men = 8;
  game.MenX.fill(0);
  int slot = 0;
  // Gives x = 25, 63 and so on to 291, filling slots 1 to 8.
  for (int x = 25; x <= 315; x += 38) game.MenX[++slot] = static_cast<int16_t>(x);
  for (int k = 1; k <= game.Men; ++k)
    PutImage(pc, game.MenX[k], 184, game.sprites[SpriteMan], 0, PutMode::Copy);
  game.MenLost = 0;
}
