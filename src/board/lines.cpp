/*
 * Tests the man's stored column and row against hazards 1 through Hazards.
 */
#include "board/lines.h"

#include "state/game.h"

bool InLineWithHazard(const Game& game) {
  for (int k = 1; k <= Hazards; ++k)
    if (game.ManCol == game.HazardCol[k] || game.ManRow == game.HazardRow[k]) return true;
  return false;
}
