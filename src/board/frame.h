#pragma once

struct Game;

// The white frame round the Board, the grey surround and the eight men below it.
void DrawBoardFrame(Game& game);
