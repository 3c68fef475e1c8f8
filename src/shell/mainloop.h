#pragma once
#include "state/stage.h"

struct Game;

// The start-of-level steps and the loop of play, until the level or the game ends.
Stage PlayLevel(Game& game);
// The start-of-level steps alone.
void StartOfLevel(Game& game);
// One pass of the loop of play: Stage::Play while the level goes on, else the stage that follows.
Stage PlayPass(Game& game);
