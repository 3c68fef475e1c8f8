#include "board/setup.h"

#include "state/game.h"

void LevelSetUp(Game& game) { ++game.Level; }  // waiting for its rules
