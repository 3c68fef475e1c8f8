#pragma once

struct Game;

// "PRESS ANY KEY TO BEGIN LEVEL n" over the Board; returns with the screen as it was.
void BeginLevelPrompt(Game& game);
