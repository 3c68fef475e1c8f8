#include "creatures/loseman.h"

#include "state/game.h"

void LoseMan(Game&) {}  // waiting for its rules
