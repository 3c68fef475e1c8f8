#pragma once
#include "state/stage.h"

struct Game;

// The level map with one chamber lit per level done; next the level set-up, or game over
// after level 10.
Stage LevelCompleted(Game& game);
