#pragma once
#include <functional>

struct Game;

// A random Cell as the game draws one: re-seed from the timer, then
// col = INT(Random * cols) + firstCol and row = INT(Random * rows) + firstRow.
struct CellDraw {
  int cols = 20, firstCol = 1;
  int rows = 12, firstRow = 1;
};

struct CellPick {
  int col = 0, row = 0;
};

// Draws Cells until `accept` holds for one and gives it. Gives false at once, drawing
// nothing, when no Cell of the range is acceptable, so no Board can hang a search.
//
// Within one tick the timer seed is the same for every draw and only 256 states of the
// generator remain, so a run of draws can go round a cycle for ever where the original's loop
// would have seen the timer move on. After 256 draws in one tick the search therefore waits for
// the next tick, as the original spent that time drawing; after a second of that it takes the
// first acceptable Cell in reading order from the last one drawn.
bool SearchCell(Game& game, const CellDraw& draw,
                const std::function<bool(int col, int row)>& accept, CellPick& pick);

constexpr int DrawsPerTickCycle = 256;
constexpr int SearchTicksBeforeScan = 18;
