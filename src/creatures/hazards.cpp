#include "creatures/hazards.h"

#include "state/game.h"

// Waiting for their rules.
void ToggleHazards(Game&) {}
void HazardSight(Game&) {}

bool InLineWithHazard(const Game& game) {
  for (int k = 1; k <= 4; ++k)
    if (game.ManCol == game.HazardCol[k] || game.ManRow == game.HazardRow[k]) return true;
  return false;
}
