#include "board/search.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "pc/clock.h"
#include "pc/machine.h"
#include "state/game.h"

namespace {

struct Search : ::testing::Test {
  Machine pc;
  Game game{pc};
};

TEST_F(Search, PicksStayInTheirRange) {
  struct Case {
    CellDraw draw;
  } cases[] = {{{20, 1, 12, 1}}, {{10, 10, 6, 6}}, {{10, 1, 6, 1}}};
  for (const Case& c : cases) {
    std::set<std::pair<int, int>> seen;
    for (int start = 0; start < 400; ++start) {
      pc.clock.startHundredths = 3600 * 100 + start * 37;
      CellPick pick;
      ASSERT_TRUE(SearchCell(
          game, c.draw, [](int, int) { return true; }, pick));
      EXPECT_GE(pick.col, c.draw.firstCol);
      EXPECT_LT(pick.col, c.draw.firstCol + c.draw.cols);
      EXPECT_GE(pick.row, c.draw.firstRow);
      EXPECT_LT(pick.row, c.draw.firstRow + c.draw.rows);
      seen.insert({pick.col, pick.row});
    }
    // Random, not stuck on a few Cells.
    EXPECT_GT(seen.size(), static_cast<size_t>(c.draw.cols * c.draw.rows / 2)) << c.draw.cols;
  }
}

TEST_F(Search, GivesUpAtOnceWhenNoCellWillDo) {
  const uint32_t state = pc.random.state;
  const uint64_t now = pc.clock.now;
  CellPick pick;
  EXPECT_FALSE(SearchCell(
      game, CellDraw{}, [](int, int) { return false; }, pick));
  EXPECT_EQ(pc.random.state, state);  // nothing drawn
  EXPECT_EQ(pc.clock.now, now);       // nothing waited
}

// Within one tick the generator can only go round a short cycle; a search for one Cell must
// still end on it, whatever the start time, and in bounded emulated time.
TEST_F(Search, FindsTheOnlyCellWhateverTheCycle) {
  int waited = 0;
  for (int start = 0; start < 300; ++start) {
    pc.clock.now = 0;
    pc.clock.startHundredths = 8 * 3600 * 100 + start * 55;
    const int col = 1 + start % 20, row = 1 + start % 12;
    CellPick pick;
    ASSERT_TRUE(SearchCell(
        game, CellDraw{}, [&](int c, int r) { return c == col && r == row; }, pick));
    EXPECT_EQ(pick.col, col);
    EXPECT_EQ(pick.row, row);
    EXPECT_LE(TickCount(pc.clock), static_cast<uint64_t>(SearchTicksBeforeScan));
    waited += TickCount(pc.clock) > 0;
  }
  EXPECT_GT(waited, 0);  // some searches did need the timer to move on
}

}  // namespace
