#pragma once

struct Game;

// True when the man shares a row or a column with one of the hazards: where he may not be
// placed while they are on.
bool InLineWithHazard(const Game& game);
