#include "creatures/creatures.h"

#include "state/game.h"

// Waiting for their rules.
void StepCreature1(Game&) {}
void StepCreature2(Game&) {}
