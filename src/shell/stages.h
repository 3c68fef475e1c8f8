#pragma once
#include "state/stage.h"

struct Game;

// Runs one stage and gives the one that follows it.
Stage RunStage(Stage stage, Game& game);
