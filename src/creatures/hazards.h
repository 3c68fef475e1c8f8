#pragma once

struct Game;

// Each hazard turns idle, turns firing or stays, one chance in three each.
void ToggleHazards(Game& game);
// Looks along every hazard's row and column; the highest-numbered one that sees the man fires.
void HazardSight(Game& game);
