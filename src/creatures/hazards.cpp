#include "creatures/hazards.h"

#include "state/game.h"

// Waiting for their rules.
void ToggleHazards(Game&) {}
void HazardSight(Game&) {}
bool InLineWithHazard(const Game&) { return false; }
