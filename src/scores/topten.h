#pragma once

struct Game;

// At every game's end: a qualifying score is announced, initialled, written and shown.
void EnterTopTen(Game& game);
// The table from the score file, over the screen until a key; the clock is set back after it.
void ShowTopTen(Game& game);
