/*
 * Draws the StatusLine's gold, score and value fields from chosen numbers and compares the strip
 * pixel by pixel with one printed on a separate machine. One test draws each case once on black,
 * the other draws twice on grey to see whether the second number covers the first.
 */
#include "board/status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_checks.h"
#include "game_fixture.h"
#include "runtime/graphics.h"
#include "runtime/text.h"

namespace {

constexpr int StripBottom = 8;  // the line's text covers y 1..8, above the frame at y 9

struct Values {
  int16_t goldCount;
  double score, goldValue;
};

class StatusLine : public GameFixture {
 protected:
  // Sets all three values whichever field is drawn, so nothing carries over from the case before.
  void Show(void (*show)(Game&), const Values& v) {
    game.GoldCount = v.goldCount;
    game.Score = v.score;
    game.GoldValue = v.goldValue;
    show(game);
  }
};

// On a black strip the fields' grey blanks show, so their whole length is checked.
TEST_F(StatusLine, FieldsHaveTheirTextPlaceAndColours) {
  struct Case {
    const char* name;
    void (*show)(Game&);
    Values values;
    // A value below 0 is not just printed as 0: ShowValue also stores the 0 in the game.
    double goldValueAfter;
    std::vector<Print> want;
  } cases[] = {
      {"gold and score",
       ShowGoldAndScore,
       {7, 12345, 500},
       500,
       {{" GOLD: 7   ", 150, 4, 7}, {" SCORE: 12345    ", 255, 0, 7}}},
      {"twelve gold, no score",
       ShowGoldAndScore,
       {12, 0, 500},
       500,
       {{" GOLD: 12   ", 150, 4, 7}, {" SCORE: 0    ", 255, 0, 7}}},
      {"value", ShowValue, {0, 0, 485}, 485, {{"VALUE: 485  ", 390, 0, 7}}},
      {"value at 0", ShowValue, {0, 0, 0}, 0, {{"VALUE: 0  ", 390, 0, 7}}},
      {"value fallen below 0", ShowValue, {0, 0, -10}, 0, {{"VALUE: 0  ", 390, 0, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillBox(pc, 0, 0, 639, StripBottom, 0);
    Show(c.show, c.values);
    EXPECT_EQ(StripDiffers(pc, 0, c.want), "");
    EXPECT_EQ(game.GoldValue, c.goldValueAfter);
  }
}

// A shorter number over a longer one leaves nothing of the longer behind.
TEST_F(StatusLine, ShorterNumberCoversLongerOne) {
  struct Case {
    const char* name;
    void (*show)(Game&);
    Values before, after;
    std::vector<Print> want;
  } cases[] = {
      {"gold 12 to 0, score 12345 to 0",
       ShowGoldAndScore,
       {12, 12345, 500},
       {0, 0, 500},
       {{" GOLD: 0   ", 150, 4, 7}, {" SCORE: 0    ", 255, 0, 7}}},
      {"value 500 to 5", ShowValue, {0, 0, 500}, {0, 0, 5}, {{"VALUE: 5  ", 390, 0, 7}}},
      {"value 500 to below 0", ShowValue, {0, 0, 500}, {0, 0, -10}, {{"VALUE: 0  ", 390, 0, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ground must be grey here: the longer field's own last blanks stay on the strip, and on
    // black they would count as a difference.
    FillBox(pc, 0, 0, 639, StripBottom, 7);
    Show(c.show, c.before);
    Show(c.show, c.after);
    EXPECT_EQ(StripDiffers(pc, 7, c.want), "");
  }
}

}  // namespace
