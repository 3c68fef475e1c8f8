#include "board/exit.h"

#include "state/game.h"

void ShowExit(Game&) {}  // waiting for its rules
