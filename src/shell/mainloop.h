#pragma once
#include "state/stage.h"

struct Game;

// The start-of-level steps and the loop of play, until the level or the game ends.
Stage PlayLevel(Game& game);
