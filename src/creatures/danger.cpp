#include "creatures/danger.h"

#include "state/game.h"

void DangerCheck(Game&) {}  // waiting for its rules
