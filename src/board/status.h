#pragma once

struct Game;

// The StatusLine fields above the Board, each redrawn whole in place.
void ShowGoldAndScore(Game& game);
// Raises a negative GoldValue to 0 first; the only place that keeps it from going negative.
void ShowValue(Game& game);
