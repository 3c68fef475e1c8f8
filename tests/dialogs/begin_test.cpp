// The prompt before each level: it waits for a key typed after it appears and leaves the
// screen as it found it.
#include "dialogs/begin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "screen_checks.h"
#include "test_hosts.h"

namespace {

const std::vector<std::string> SomeBoard = {
    "M..G................", "....................", "........BBB.........", "........B$B.........",
    "........GEG.........", "..........1.........", "....................", "....................",
    "....................", "....................", "...................2", "G..................B",
};

class BeginLevelPromptTest : public GameFixture {};

TEST_F(BeginLevelPromptTest, WaitsForAFreshKeyAndLeavesTheScreenAsItWas) {
  struct Case {
    int level;
    const char* secondLine;
  } cases[] = {{1, " BEGIN LEVEL 1"}, {7, " BEGIN LEVEL 7"}, {10, " BEGIN LEVEL 10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondLine);
    Stamp(SomeBoard);
    game.Level = static_cast<int16_t>(c.level);
    const Pixels before = PixelsOf(pc.display, WholeScreen);
    const uint64_t start = pc.clock.now;

    WatchHost<> host;
    host.limit = 600 * PitHz;
    pc.host = &host;
    Type('a', 30);  // typed during the set-up: must not begin the level
    Type(0, 77);
    host.keys = {{start + Ticks(25), Key{'x', 45}}};
    bool looked = false;
    host.beforeKey = [&](const Machine& m) {
      looked = true;
      // The box, white inside and edged in colour 1, with the two lines in red on white.
      for (auto [x, y] : {std::pair{250, 84}, {397, 84}, {250, 103}, {397, 103}, {320, 84}})
        EXPECT_EQ(GetPixel(m.display, PageMain, x, y), 1) << x << "," << y;
      for (auto [x, y] : {std::pair{251, 85}, {396, 102}, {252, 94}})
        EXPECT_EQ(GetPixel(m.display, PageMain, x, y), 15) << x << "," << y;
      EXPECT_EQ(GetPixel(m.display, PageMain, 249, 84), PixelAt(before, 249, 84));
      EXPECT_EQ(TextAtPixel(m.display, 253, 86, 18, 4, 15), " PRESS ANY KEY TO ");
      EXPECT_EQ(TextAtPixel(m.display, 253, 95, std::strlen(c.secondLine), 4, 15), c.secondLine);
    };

    BeginLevelPrompt(game);
    pc.host = nullptr;

    EXPECT_TRUE(looked);
    EXPECT_EQ(pc.clock.now, start + Ticks(25)) << "returned before the key typed after it";
    EXPECT_TRUE(pc.keyboard.buffer.empty());
    const Pixels after = PixelsOf(pc.display, WholeScreen);
    EXPECT_TRUE(after == before) << FirstDifference(after, before, WholeScreen);
    EXPECT_EQ(pc.display.shownPage, PageMain);
  }
}

}  // namespace
