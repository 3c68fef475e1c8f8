#include "scores/topten.h"

#include "state/game.h"

// Waiting for their rules.
void EnterTopTen(Game&) {}
void ShowTopTen(Game&) {}
