#pragma once
#include <array>
#include <cstdint>

// What a Cell holds, told by the colour of its top-left pixel.
enum CellKind : int {
  CellEmpty = 0,
  CellMan = 1,
  CellGold = 2,
  CellSolid = 4,  // creatures and hazards
  CellExit = 6,
  CellBlock = 11,
  CellBonus = 14,
};
// The pixel right of an idle hazard's probe point is yellow; a firing one has another colour.
constexpr int IdleHazardMark = 14;

// The four directions, numbered as a creature's heading is (Creature1Dir...).
enum Direction : int { DirUp = 1, DirDown = 2, DirRight = 3, DirLeft = 4 };
// One Cell's step in a direction.
struct CellStep {
  int dCol, dRow;
};
// Indexed by direction; 0 is no direction and no step.
constexpr std::array<CellStep, 5> DirStep{{{0, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, 0}}};
static_assert(DirStep[DirUp].dRow == -1 && DirStep[DirDown].dRow == 1 &&
              DirStep[DirRight].dCol == 1 && DirStep[DirLeft].dCol == -1);

constexpr int BoardColumns = 20;
constexpr int BoardRows = 12;
constexpr int CellWidth = 30;
constexpr int CellHeight = 14;

// Past its edges the tables below give 0, which is no Cell.
constexpr bool OnBoard(int col, int row) {
  return col >= 1 && col <= BoardColumns && row >= 1 && row <= BoardRows;
}

// Tables indexed from 1 with room to spare, as the game keeps them; entries past the Board are 0.
constexpr std::array<int16_t, 51> ColumnX = [] {
  std::array<int16_t, 51> t{};
  int col = 1;
  for (int x = 14; x <= 600; x += 30) t[col++] = static_cast<int16_t>(x);
  return t;
}();

constexpr std::array<int16_t, 41> RowY = [] {
  std::array<int16_t, 41> t{};
  int row = 1;
  for (int y = 10; y <= 170; y += 14) t[row++] = static_cast<int16_t>(y);
  return t;
}();

static_assert(ColumnX[1] == 14 && ColumnX[20] == 584 && ColumnX[21] == 0);
static_assert(RowY[1] == 10 && RowY[12] == 164 && RowY[13] == 0);
