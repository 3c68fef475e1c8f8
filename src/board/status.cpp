#include "board/status.h"

#include "state/game.h"

void ShowGoldAndScore(Game&) {}  // waiting for its rules
void ShowValue(Game&) {}         // waiting for its rules
