#pragma once
#include "state/stage.h"

struct Game;

// The game-over box with its reason, then the top ten; leads to AnotherGame.
Stage GameOver(Game& game);
// "ANOTHER GAME (Y/N) ?": a fresh game, or the end of the program.
Stage AnotherGame(Game& game);
