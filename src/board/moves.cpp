#include "board/moves.h"

#include "state/game.h"

// Waiting for their rules.
void MoveUp(Game&) {}
void MoveDown(Game&) {}
void MoveLeft(Game&) {}
void MoveRight(Game&) {}
