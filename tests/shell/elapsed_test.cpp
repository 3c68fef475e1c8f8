/*
 * Checks the difference of two clock strings, and that a Board stamped by the fixture reads back
 * as drawn with its pieces' positions set.
 */
#include "shell/elapsed.h"

#include <gtest/gtest.h>

#include "game_fixture.h"

namespace {

// A time now earlier than the start counts as past midnight, so 10:00:00 to 09:00:00 gives 23
// hours. A malformed or empty string gives ERROR padded to eight characters.
TEST(Elapsed, DifferencesOfClockStrings) {
  struct Case {
    const char *start, *now, *want;
  } cases[] = {
      {"12:00:50", "12:01:10", "00:00:20"}, {"23:59:50", "00:00:10", "00:00:20"},
      {"12:00:00", "12:00:00", "00:00:00"}, {"12:00:00", "12:02:59", "00:02:59"},
      {"12:59:59", "13:00:00", "00:00:01"}, {"10:00:00", "09:00:00", "23:00:00"},
      {"1200:00", "12:00:00", "ERROR   "},  {"12:00:00", "", "ERROR   "},
  };
  for (const Case& c : cases) EXPECT_EQ(ELAPSED(c.start, c.now), c.want) << c.start << " " << c.now;
}

// A fixture check: the drawn Board reads back as it was drawn.
using BoardText = GameFixture;
TEST_F(BoardText, StampedBoardReadsBack) {
  const std::vector<std::string> rows = {
      "M.G.B.$.E.H.F.1.2...", "....................", "....................",
      "....................", "....................", "....................",
      "....................", "....................", "....................",
      "....................", "....................", "...................B"};
  Stamp(rows);
  std::vector<std::string> want = rows;
  // Hazards and creatures all read back as X, so the fields checked below tell them apart.
  for (char& c : want[0])
    if (c == 'H' || c == 'F' || c == '1' || c == '2') c = 'X';
  EXPECT_EQ(Board(), want);
  EXPECT_EQ(game.ManCol, 1);
  EXPECT_EQ(game.HazardCol[2], 13);
  EXPECT_EQ(game.Creature2Col, 17);
  EXPECT_EQ(game.Creature1Gone, 0);
}

}  // namespace
