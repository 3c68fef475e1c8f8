#pragma once

struct Game;

// Advances the level, shows it and places its pieces at random on the empty Board.
void LevelSetUp(Game& game);
