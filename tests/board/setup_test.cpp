/*
 * Runs LevelSetUp for levels 1 to 10 and checks the Board, the StatusLine and the game state it
 * leaves behind. The fixture first fills the state with values a start must replace or leave
 * alone, then sets the clock, which decides the random placements. The Board is read back from the
 * screen and held against a table of rules. Because pieces can land on one another, a single run
 * is checked against bounds, and the exact totals must turn up somewhere among the runs of a
 * level. The remaining tests cover the printed level and value, the seed behind the directions,
 * and landing on occupied Cells.
 */
#include "board/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cell_checks.h"
#include "game_fixture.h"
#include "pc/clock.h"
#include "runtime/graphics.h"
#include "runtime/random.h"
#include "runtime/timer.h"

namespace {

// What each level holds, as the player sees it.
struct LevelRules {
  int level, blocks, bonuses;
  bool creature1, creature2, hazards;
};
// Levels 2 and 4 have hazards but no creatures, levels 1 and 7 have only the second creature, and
// level 10 has everything. The level test picks its branches from these flags.
constexpr LevelRules Levels[] = {
    {1, 20, 1, false, true, false}, {2, 15, 2, false, false, true}, {3, 23, 3, true, true, false},
    {4, 15, 3, false, false, true}, {5, 23, 3, true, true, false},  {6, 23, 3, true, true, false},
    {7, 20, 3, false, true, true},  {8, 20, 5, true, true, false},  {9, 20, 5, true, true, false},
    {10, 20, 5, true, true, true},
};

constexpr int RunsPerLevel = 80;
constexpr int16_t Untouched = 33;  // a creature position no placement gives
using Cell = std::pair<int, int>;  // col, row
// Entries 1 to 4 give the Cells (5,2), (10,4), (15,6) and (20,8). A man placed without regard to
// them shares a column or row with one sooner or later, which the level test counts.
constexpr std::array<int16_t, 11> StaleHazardCol{0, 5, 10, 15, 20, 3, 3, 3, 3, 3, 3};
constexpr std::array<int16_t, 11> StaleHazardRow{0, 2, 4, 6, 8, 9, 9, 9, 9, 9, 9};

class LevelStart : public GameFixture {
 protected:
  // A fresh start of `level` at a time of day that differs from run to run.
  void StartLevel(int level, int run) {
    FillBox(pc, ColumnX[1], RowY[1], ColumnX[20] + 29, RowY[12] + 13, 0);
    StartOnThisBoard(level, run);
  }

  // Leaves the Board as it is, so a test can prepare its own pieces first; StartLevel blanks the
  // Cells before coming here.
  void StartOnThisBoard(int level, int run) {
    // One below the wanted level, because LevelSetUp moves on to the next level itself.
    game.Level = static_cast<int16_t>(level - 1);
    game.Creature1Gone = game.Creature2Gone = game.HazardsOn = 0;
    // Tables left from an earlier hazard level; only a hazard level makes them count again.
    game.HazardCol = StaleHazardCol;
    game.HazardRow = StaleHazardRow;
    // Reset for each run, or a position drawn in an earlier run could pass for one drawn now.
    game.Creature1Col = game.Creature1Row = game.Creature2Col = game.Creature2Row = Untouched;
    game.Creature1Dir = game.Creature2Dir = 0;
    // Anything but 500 will do, so that the later check proves the value was set afresh.
    game.GoldValue = 7;
    pc.clock.startHundredths = StartTime(level, run);
    LevelSetUp(game);
  }

  // Starts at six in the morning and moves on 7919 hundredths, about 79 seconds, a run. Level 5,
  // run 1 gives 2160000 + 7919 + 655 = 2168574. The same level and run give the same time, so a
  // failure named by its trace can be repeated.
  static int64_t StartTime(int level, int run) {
    return (6LL * 3600 * 100 + run * 7919LL + level * 131LL) % HundredthsPerDay;
  }
};

TEST_F(LevelStart, EveryLevelPlacesItsPiecesByItsRules) {
  std::set<int> directions1, directions2;
  bool manCoveredBlock = false;
  int manInStaleLine = 0;
  for (const LevelRules& l : Levels) {
    int mostBlocks = 0, mostBonuses = 0;
    for (int run = 0; run < RunsPerLevel; ++run) {
      SCOPED_TRACE("level " + std::to_string(l.level) + " run " + std::to_string(run));
      StartLevel(l.level, run);
      const std::vector<std::string> board = Board();

      ASSERT_EQ(game.Level, l.level);
      EXPECT_EQ(game.GoldValue, 500);
      EXPECT_EQ(game.Creature1Gone, l.creature1 ? 0 : 1);
      EXPECT_EQ(game.Creature2Gone, l.creature2 ? 0 : 1);
      EXPECT_EQ(game.HazardsOn, l.hazards ? 1 : 0);
      // Gathered on levels without creatures too. The fixture set both directions to 0, so a level
      // that skipped the draw would put a 0 in the set and fail the comparison at the end.
      directions1.insert(game.Creature1Dir);
      directions2.insert(game.Creature2Dir);

      EXPECT_EQ(board[game.ManRow - 1][game.ManCol - 1], 'M');
      EXPECT_EQ(Count(board, 'M'), 1);
      // Exact in every run, unlike blocks and bonuses: neither a creature nor the man may hide
      // gold.
      EXPECT_EQ(Count(board, 'G'), 12);

      std::set<Cell> hazards, creatures;
      if (l.hazards) {
        for (int k = 1; k <= 4; ++k) {
          hazards.insert({game.HazardCol[k], game.HazardRow[k]});
          EXPECT_NE(game.ManCol, game.HazardCol[k]) << "hazard " << k;
          EXPECT_NE(game.ManRow, game.HazardRow[k]) << "hazard " << k;
        }
        EXPECT_EQ(hazards.size(), 4u);
      } else {
        // Counts a run once at most, however many of the old lines the man stands in.
        for (int k = 1; k <= 4; ++k)
          if (game.ManCol == StaleHazardCol[k] || game.ManRow == StaleHazardRow[k]) {
            ++manInStaleLine;
            break;
          }
      }
      if (l.level == 4) {
        const std::set<Cell> fixed{{2, 3}, {18, 5}, {2, 7}, {18, 9}};
        EXPECT_EQ(hazards, fixed);
        // The set above ignores order, so these entries pin down which hazard stands where.
        EXPECT_EQ(game.HazardCol[1], 2);
        EXPECT_EQ(game.HazardRow[2], 5);
        EXPECT_EQ(game.HazardRow[4], 9);
      }

      if (!l.creature1 && !l.creature2) {
        EXPECT_EQ(game.Creature1Col, Untouched);
        EXPECT_EQ(game.Creature1Row, Untouched);
        EXPECT_EQ(game.Creature2Col, Untouched);
        EXPECT_EQ(game.Creature2Row, Untouched);
      } else {
        // The first creature's place is drawn even when it stays away.
        EXPECT_GE(game.Creature1Col, 10);
        EXPECT_LE(game.Creature1Col, 19);
        EXPECT_GE(game.Creature1Row, 6);
        EXPECT_LE(game.Creature1Row, 11);
        EXPECT_GE(game.Creature2Col, 1);
        EXPECT_LE(game.Creature2Col, 10);
        EXPECT_GE(game.Creature2Row, 1);
        EXPECT_LE(game.Creature2Row, 6);
        // Column and row must each differ by two or more: with the man at (5,5), columns 4 to 6
        // and rows 4 to 6 are both ruled out.
        EXPECT_GT(std::abs(game.Creature1Col - game.ManCol), 1);
        EXPECT_GT(std::abs(game.Creature1Row - game.ManRow), 1);
        EXPECT_GT(std::abs(game.Creature2Col - game.ManCol), 1);
        EXPECT_GT(std::abs(game.Creature2Row - game.ManRow), 1);
      }
      if (l.creature1) creatures.insert({game.Creature1Col, game.Creature1Row});
      if (l.creature2) creatures.insert({game.Creature2Col, game.Creature2Row});

      // Every solid Cell is a hazard or a present creature, and each of those shows.
      std::set<Cell> solid = hazards;
      solid.insert(creatures.begin(), creatures.end());
      std::set<Cell> shown;
      for (int row = 1; row <= BoardRows; ++row)
        for (int col = 1; col <= BoardColumns; ++col)
          if (board[row - 1][col - 1] == 'X') shown.insert({col, row});
      EXPECT_EQ(shown, solid);
      for (int k = 1; l.hazards && k <= 4; ++k) {
        // The idle check reads a pixel of the hazard's picture, which a creature standing there
        // has drawn over.
        if (creatures.contains({game.HazardCol[k], game.HazardRow[k]})) continue;  // hidden
        EXPECT_EQ(HazardIdle(game, k), l.level == 4) << "hazard " << k;
      }

      // A creature may hide a block or a bonus, and the man a block; nothing else is lost.
      int hiders = 0;
      // A creature on a hazard covers no block or bonus, and two creatures on one Cell count once.
      // With two hiders on level 5, up to three of the 26 blocks and bonuses may be missing, the
      // third under the man.
      for (const Cell& c : creatures) hiders += !hazards.contains(c);
      const int blocks = Count(board, 'B'), bonuses = Count(board, '$');
      EXPECT_LE(blocks, l.blocks);
      EXPECT_LE(bonuses, l.bonuses);
      EXPECT_GE(bonuses, l.bonuses - hiders);
      EXPECT_LE((l.blocks - blocks) + (l.bonuses - bonuses), hiders + 1);
      if (hiders == 0) {
        EXPECT_GE(blocks, l.blocks - 1);
        EXPECT_EQ(bonuses, l.bonuses);
        // Only without hiders does a missing block have to lie under the man.
        manCoveredBlock = manCoveredBlock || blocks == l.blocks - 1;
      }
      mostBlocks = std::max(mostBlocks, blocks);
      mostBonuses = std::max(mostBonuses, bonuses);
    }
    // The bounds above would let a level that places too few pieces pass; over 80 runs the full
    // number must show at least once.
    EXPECT_EQ(mostBlocks, l.blocks) << "level " << l.level;
    EXPECT_EQ(mostBonuses, l.bonuses) << "level " << l.level;
  }
  EXPECT_EQ(directions1, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(directions2, (std::set<int>{1, 2, 3, 4}));
  EXPECT_GT(manInStaleLine, 0) << "old hazard tables do not keep the man away";
  EXPECT_TRUE(manCoveredBlock) << "the man's Cell is not probed, so he sometimes lands on a block";
}

TEST_F(LevelStart, ShowsLevelAndValue) {
  struct Case {
    int level;
    const char* levelText;
  } cases[] = {{1, " LEVEL: 1 "}, {9, " LEVEL: 9 "}, {10, " LEVEL: 10 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levelText);
    FillBox(pc, 0, 0, 639, 8, 7);
    StartLevel(c.level, 0);
    EXPECT_EQ(StripDiffers(pc, 7, {{c.levelText, 15, 15, 1}, {"VALUE: 500  ", 390, 0, 7}}), "");
  }
}

// Both directions come from one seed taken from the timer at the start.
TEST_F(LevelStart, DirectionsComeFromOneFreshSeed) {
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Machine before;
    // A copy of the generator lets the test work out the draws ahead without using up any of the
    // game's own.
    before.random = pc.random;
    pc.clock.startHundredths = StartTime(5, run);
    Randomize(before, ReadTimer(pc));
    // A draw of 0.6 gives 2.4, cut to 2, plus 1 is direction 3; the range is 1 to 4.
    const int direction1 = static_cast<int>(Random(before) * 4.0f) + 1;
    const int direction2 = static_cast<int>(Random(before) * 4.0f) + 1;
    StartLevel(5, run);
    EXPECT_EQ(game.Creature1Dir, direction1);
    EXPECT_EQ(game.Creature2Dir, direction2);
  }
}

// Neither the man nor the creatures look where they land: on a Board packed with blocks they
// stand on them.
TEST_F(LevelStart, ManAndCreaturesLandOnWhateverIsThere) {
  // Packs 190 of the 240 Cells. The 50 left, column 20 and rows 11 and 12, have room for level 3's
  // 23 blocks, 12 gold and 3 bonuses.
  const auto packed = [](int col, int row) { return row <= 10 && col <= 19; };
  int manOnBlock = 0, creature1OnBlock = 0;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    FillBox(pc, ColumnX[1], RowY[1], ColumnX[20] + 29, RowY[12] + 13, 0);
    for (int row = 1; row <= BoardRows; ++row)
      for (int col = 1; col <= BoardColumns; ++col)
        if (packed(col, row)) StampCell(game, SpriteBlock, col, row);
    StartOnThisBoard(3, run);
    ASSERT_TRUE(packed(game.Creature2Col, game.Creature2Row));  // its whole range is packed
    EXPECT_EQ(ProbeCell(game, game.Creature2Col, game.Creature2Row), CellSolid);
    // Blocks probe differently from solid pieces, so this shows the creature was drawn over the
    // block. Its range reaches down to row 11, which is not packed, hence the count below.
    EXPECT_EQ(ProbeCell(game, game.Creature1Col, game.Creature1Row), CellSolid);
    EXPECT_EQ(ProbeCell(game, game.ManCol, game.ManRow), CellMan);
    creature1OnBlock += packed(game.Creature1Col, game.Creature1Row);
    manOnBlock += packed(game.ManCol, game.ManRow);
  }
  EXPECT_GT(manOnBlock, 0);
  EXPECT_GT(creature1OnBlock, 0);
}

}  // namespace
