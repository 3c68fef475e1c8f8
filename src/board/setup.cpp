/*
 * Lays out the Board for the next level. LevelSetUp raises game.Level first, since the level
 * tables and the hazard placing read it, then stamps hazards, blocks, man, bonuses, creatures and
 * gold in that order. The screen is the shared record: a piece that needs an empty Cell finds it
 * by probing the picture, so what is stamped early limits where later pieces may go.
 */
#include "board/setup.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "board/cells.h"
#include "board/geometry.h"
#include "board/lines.h"
#include "board/search.h"
#include "board/status.h"
#include "runtime/random.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "state/game.h"

namespace {

constexpr double StartGoldValue = 500;

bool LevelIn(int level, std::initializer_list<int> levels) {
  return std::find(levels.begin(), levels.end(), level) != levels.end();
}

// What changes from level to level.
bool HazardLevel(int level) { return LevelIn(level, {2, 4, 7, 10}); }
bool Creature1GoneOn(int level) { return LevelIn(level, {1, 2, 4, 7}); }
bool Creature2GoneOn(int level) { return LevelIn(level, {2, 4}); }

int BlocksOn(int level) {
  if (LevelIn(level, {2, 4})) return 15;
  if (LevelIn(level, {3, 5, 6})) return 23;
  return 20;
}

int BonusesOn(int level) {
  if (level < 4) return level;
  if (level <= 7) return 3;
  return 5;
}

// Level 4 has its hazards in fixed places, idle to start with.
struct FixedHazard {
  int col, row;
};
constexpr int FixedHazardLevel = 4;
constexpr FixedHazard FixedHazards[] = {{2, 3}, {18, 5}, {2, 7}, {18, 9}};

// The creatures start in opposite corners of the Board, never next to the man.
constexpr CellDraw Creature1Area{10, 10, 6, 6};
// Columns 1 to 10 and rows 1 to 6; the area above is columns 10 to 19 and rows 6 to 11.
constexpr CellDraw Creature2Area{10, 1, 6, 1};

// The cast drops the fraction and the 1 added makes it a Direction: a draw of 0.6 gives 2.4, then
// 2, then 3, which is DirRight.
int DrawDirection(Game& game) { return static_cast<int>(Random(game.pc) * 4.0f) + 1; }

// Stamps `sprite` on a random empty Cell and tells which; false only on a Board with none.
bool PlaceOnEmptyCell(Game& game, SpriteId sprite, CellPick& pick) {
  const auto empty = [&](int col, int row) { return ProbeCell(game, col, row) == CellEmpty; };
  if (!SearchCell(game, CellDraw{}, empty, pick)) return false;
  StampCell(game, sprite, pick.col, pick.row);
  return true;
}

// The result of each placing is ignored, so a Board that fills up simply gets fewer than `count`
// pieces.
void PlacePieces(Game& game, SpriteId sprite, int count) {
  CellPick pick;
  for (int k = 0; k < count; ++k) PlaceOnEmptyCell(game, sprite, pick);
}

void PlaceHazards(Game& game) {
  game.HazardsOn = 1;
  // Zeroed first, so a hazard that finds no empty Cell stays at 0, which is off the Board.
  game.HazardCol.fill(0);
  game.HazardRow.fill(0);
  for (int k = 1; k <= Hazards; ++k) {
    if (game.Level == FixedHazardLevel) {
      game.HazardCol[k] = static_cast<int16_t>(FixedHazards[k - 1].col);
      game.HazardRow[k] = static_cast<int16_t>(FixedHazards[k - 1].row);
      StampCell(game, SpriteHazardIdle, game.HazardCol[k], game.HazardRow[k]);
      continue;
    }
    CellPick pick;
    if (!PlaceOnEmptyCell(game, SpriteHazardFire, pick)) continue;
    game.HazardCol[k] = static_cast<int16_t>(pick.col);
    game.HazardRow[k] = static_cast<int16_t>(pick.row);
  }
}

// Any Cell out of the hazards' lines; a block there is simply covered by the man.
void PlaceManAtStart(Game& game) {
  const auto safe = [&](int col, int row) {
    // InLineWithHazard takes the man's place from the game, so each Cell tried is written there
    // before the test.
    game.ManCol = static_cast<int16_t>(col);
    game.ManRow = static_cast<int16_t>(row);
    return game.HazardsOn == 0 || !InLineWithHazard(game);
  };
  CellPick pick;
  if (SearchCell(game, CellDraw{}, safe, pick)) {
    game.ManCol = static_cast<int16_t>(pick.col);
    game.ManRow = static_cast<int16_t>(pick.row);
  }
  StampCell(game, SpriteMan, game.ManCol, game.ManRow);
}

// Neither Cell is probed: a creature may land on a block, a hazard or a bonus and hide it.
void PlaceCreatures(Game& game) {
  const auto awayFromMan = [&](int col, int row) {
    // Both distances must exceed 1, which rules out whole rows and columns: with the man at column
    // 12, row 8, columns 11 to 13 and rows 7 to 9 are all refused.
    return std::abs(col - game.ManCol) > 1 && std::abs(row - game.ManRow) > 1;
  };
  CellPick first, second;
  if (SearchCell(game, Creature1Area, awayFromMan, first)) {
    game.Creature1Col = static_cast<int16_t>(first.col);
    game.Creature1Row = static_cast<int16_t>(first.row);
  }
  if (SearchCell(game, Creature2Area, awayFromMan, second)) {
    game.Creature2Col = static_cast<int16_t>(second.col);
    game.Creature2Row = static_cast<int16_t>(second.row);
  }
  if (game.Creature1Gone == 0)
    StampCell(game, SpriteCreature, game.Creature1Col, game.Creature1Row);
  StampCell(game, SpriteCreature, game.Creature2Col, game.Creature2Row);
}

}  // namespace

void LevelSetUp(Game& game) {
  game.GoldValue = StartGoldValue;
  ++game.Level;
  PrintAtPixel(game.pc, " LEVEL:" + NumberText(game.Level) + " ", 15, 1, 15, 1);
  if (Creature1GoneOn(game.Level)) game.Creature1Gone = 1;
  if (Creature2GoneOn(game.Level)) game.Creature2Gone = 1;
  ShowValue(game);

  Randomize(game.pc, ReadTimer(game.pc));
  game.Creature1Dir = static_cast<int16_t>(DrawDirection(game));
  game.Creature2Dir = static_cast<int16_t>(DrawDirection(game));

  // Hazards come before the man, whose Cell is chosen out of their lines.
  if (HazardLevel(game.Level)) PlaceHazards(game);
  PlacePieces(game, SpriteBlock, BlocksOn(game.Level));
  PlaceManAtStart(game);
  PlacePieces(game, SpriteBonus, BonusesOn(game.Level));
  // PlaceCreatures stamps creature 2 without testing its flag; levels 2 and 4, which set that
  // flag, set creature 1's too, so the call is skipped there.
  if (game.Creature1Gone == 0 || game.Creature2Gone == 0) PlaceCreatures(game);
  // Gold goes last, so no creature, stamped without a look at what lies under it, can hide a
  // piece.
  PlacePieces(game, SpriteGold, GoldPieces);
}
