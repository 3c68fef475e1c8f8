// The prompt before each level: it waits for a key typed after it appears and leaves the
// screen as it found it.
#include "dialogs/begin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace {

// Delivers keys at their stamps and lets the test look at the screen just before each key;
// a wait past `limit` ends the program, so an unanswered key wait stops instead of hanging.
class KeyHost : public Host {
 public:
  struct Stamped {
    uint64_t at;
    Key key;
  };
  std::vector<Stamped> keys;
  std::function<void(const Machine&)> atKey;
  uint64_t limit = 600 * PitHz;

  uint64_t RunUntil(Machine& m, uint64_t until) override {
    if (next_ < keys.size() && keys[next_].at <= until) {
      const uint64_t at = std::max(keys[next_].at, m.clock.now);
      if (atKey) atKey(m);
      KeyDown(m, keys[next_].key, at);
      KeyUp(m, keys[next_].key.scan, at);
      ++next_;
      return at;
    }
    if (until > limit) throw ProgramExit{0, "no key came"};
    return until;
  }

 private:
  size_t next_ = 0;
};

using Screen = std::vector<uint8_t>;

Screen Snapshot(const Machine& m) {
  Screen s(ScreenWidth * ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      s[y * ScreenWidth + x] = static_cast<uint8_t>(GetPixel(m.display, PageMain, x, y));
  return s;
}

std::string FirstDifference(const Screen& a, const Screen& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return "differs first at " + std::to_string(i % ScreenWidth) + "," +
             std::to_string(i / ScreenWidth);
  return "same";
}

// Whether `text` stands at (x, y) of PageMain in these colours, pixel for pixel.
testing::AssertionResult TextAt(const Machine& m, const std::string& text, int x, int y, int fg,
                                int bg) {
  auto scratch = std::make_unique<Machine>();
  GraphicsScreen(*scratch);
  PrintAtPixel(*scratch, text, x, y, fg, bg);
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 8 * static_cast<int>(text.size()); ++dx)
      if (GetPixel(m.display, PageMain, x + dx, y + dy) !=
          GetPixel(scratch->display, PageMain, x + dx, y + dy))
        return testing::AssertionFailure() << '"' << text << "\" not at " << x << "," << y
                                           << ": pixel " << x + dx << "," << y + dy;
  return testing::AssertionSuccess();
}

constexpr uint64_t Ticks(uint64_t n) { return n * CyclesPerTick; }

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
    const Screen before = Snapshot(pc);
    const uint64_t start = pc.clock.now;

    KeyHost host;
    pc.host = &host;
    Type('a', 30);  // typed during the set-up: must not begin the level
    Type(0, 77);
    host.keys = {{start + Ticks(25), Key{'x', 45}}};
    bool looked = false;
    host.atKey = [&](const Machine& m) {
      looked = true;
      // The box, white inside and edged in colour 1, with the two lines in red on white.
      for (auto [x, y] : {std::pair{250, 84}, {397, 84}, {250, 103}, {397, 103}, {320, 84}})
        EXPECT_EQ(GetPixel(m.display, PageMain, x, y), 1) << x << "," << y;
      for (auto [x, y] : {std::pair{251, 85}, {396, 102}, {252, 94}})
        EXPECT_EQ(GetPixel(m.display, PageMain, x, y), 15) << x << "," << y;
      EXPECT_EQ(GetPixel(m.display, PageMain, 249, 84), before[84 * ScreenWidth + 249]);
      EXPECT_TRUE(TextAt(m, " PRESS ANY KEY TO ", 253, 86, 4, 15));
      EXPECT_TRUE(TextAt(m, c.secondLine, 253, 95, 4, 15));
    };

    BeginLevelPrompt(game);
    pc.host = nullptr;

    EXPECT_TRUE(looked);
    EXPECT_EQ(pc.clock.now, start + Ticks(25)) << "returned before the key typed after it";
    EXPECT_TRUE(pc.keyboard.buffer.empty());
    const Screen after = Snapshot(pc);
    EXPECT_TRUE(after == before) << FirstDifference(after, before);
    EXPECT_EQ(pc.display.shownPage, PageMain);
  }
}

}  // namespace
