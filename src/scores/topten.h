#pragma once
#include "scores/scorefile.h"

struct Game;

// At every game's end: a qualifying score is announced, initialled, written and shown.
void EnterTopTen(Game& game);
// The table from the score file, over the screen until a key; the clock is set back after it.
void ShowTopTen(Game& game);
// The same on a disk whose operations are `ops` (tests give failing ones).
void EnterTopTen(Game& game, const ScoreFileOps& ops);
void ShowTopTen(Game& game, const ScoreFileOps& ops);
