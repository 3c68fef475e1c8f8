// The level map picture as the level-completed sequence uses it: each chamber is a closed
// black-bounded region around its level's seed, and painting them all changes nothing else.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/levelmap.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"

namespace {

struct Seed {
  int level, x, y;
  int left, top, right, bottom;  // the room the chamber is drawn in on the map
};

struct Room {
  int left, top, right, bottom;
};

// The rectangle each level's chamber must stay within, in the order they are painted.
constexpr Room Rooms[] = {
    {64, 32, 165, 63},    {117, 87, 199, 113},  {63, 122, 166, 150}, {262, 132, 385, 162},
    {247, 90, 359, 117},  {186, 33, 302, 61},   {334, 33, 437, 63},  {449, 52, 557, 82},
    {404, 93, 493, 118},  {430, 134, 550, 163},
};

// The game's own fill seeds, one per level, each with its chamber's room.
constexpr std::array<Seed, 10> Seeds = [] {
  std::array<Seed, 10> seeds{};
  for (int level = 1; level <= 10; ++level) {
    const Room& room = Rooms[level - 1];
    seeds[level - 1] = {level, LevelMapPoints[level].x, LevelMapPoints[level].y,
                        room.left, room.top, room.right, room.bottom};
  }
  return seeds;
}();

constexpr int Paint = 15;
constexpr int Border = 0;
// The prompt "< PRESS ANY KEY FOR NEXT LEVEL >" at text row 24, columns 26-57.
constexpr int PromptRow = 24, PromptCol = 26, PromptLength = 32;
constexpr int PromptTop = 8 * (PromptRow - 1), PromptBottom = PromptTop + 7;
constexpr int PromptLeft = 8 * (PromptCol - 1), PromptRight = PromptLeft + 8 * PromptLength - 1;
// A chamber smaller than this would hardly show as a lit room.
constexpr int MinChamberPixels = 600;

using Screen = std::vector<uint8_t>;  // 640 x 200 colour numbers of PageMain

Screen Snapshot(const Machine& m) {
  Screen s(ScreenWidth * ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      s[y * ScreenWidth + x] = static_cast<uint8_t>(GetPixel(m.display, PageMain, x, y));
  return s;
}

class LevelMap : public ::testing::Test {
 protected:
  // The game loads the map by its bare name from its own folder.
  static void SetUpTestSuite() { std::filesystem::current_path(DELVORIX_BUILD_DIR); }

  // A machine in graphics mode with the map freshly loaded on the main page.
  static void Load(Machine& m) {
    GraphicsScreen(m);
    ASSERT_EQ(LoadPicture(m, "DELVORIX.OV1", 0, 0), 0);
  }

  // Pixels the fill at `seed` reaches on a fresh map. Two fills in different colours, so a pixel
  // that already had one of them still shows up as changed by the other.
  static std::vector<bool> RegionOf(const Seed& seed) {
    std::vector<bool> region(ScreenWidth * ScreenHeight, false);
    for (int paint : {Paint, 14}) {
      Machine m;
      Load(m);
      const Screen before = Snapshot(m);
      FloodFill(m, seed.x, seed.y, paint, Border);
      const Screen after = Snapshot(m);
      for (size_t i = 0; i < region.size(); ++i)
        if (after[i] != before[i]) region[i] = true;
    }
    return region;
  }
};

TEST_F(LevelMap, EveryChamberIsClosedAroundItsSeed) {
  Machine fresh;
  ASSERT_NO_FATAL_FAILURE(Load(fresh));
  for (const Seed& seed : Seeds) {
    SCOPED_TRACE("chamber " + std::to_string(seed.level));
    EXPECT_NE(ReadPixel(fresh, seed.x, seed.y), Border) << "the seed lies on the outline";

    const std::vector<bool> region = RegionOf(seed);
    int area = 0, onEdge = 0, onPrompt = 0, outOfRoom = 0;
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x) {
        if (!region[y * ScreenWidth + x]) continue;
        ++area;
        if (x == 0 || y == 0 || x == ScreenWidth - 1 || y == ScreenHeight - 1) ++onEdge;
        if (y >= PromptTop && y <= PromptBottom) ++onPrompt;
        if (x < seed.left || x > seed.right || y < seed.top || y > seed.bottom) ++outOfRoom;
      }
    EXPECT_EQ(onEdge, 0) << "the fill reaches the screen edge";
    EXPECT_EQ(onPrompt, 0) << "the fill reaches the prompt row";
    EXPECT_EQ(outOfRoom, 0) << "the fill leaks out of the chamber";
    EXPECT_GE(area, MinChamberPixels);
    for (const Seed& other : Seeds) {
      if (other.level == seed.level) continue;
      EXPECT_FALSE(region[other.y * ScreenWidth + other.x])
          << "the fill runs into chamber " << other.level;
    }
  }
}

TEST_F(LevelMap, PaintingAllChambersInOrderChangesNothingOutsideThem) {
  std::vector<bool> chambers(ScreenWidth * ScreenHeight, false);
  for (const Seed& seed : Seeds) {
    const std::vector<bool> region = RegionOf(seed);
    for (size_t i = 0; i < chambers.size(); ++i)
      if (region[i]) chambers[i] = true;
  }

  Machine m;
  ASSERT_NO_FATAL_FAILURE(Load(m));
  const Screen before = Snapshot(m);
  for (const Seed& seed : Seeds) FloodFill(m, seed.x, seed.y, Paint, Border);
  const Screen after = Snapshot(m);

  int wrong = 0;
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      const size_t i = y * ScreenWidth + x;
      const int expected = chambers[i] ? Paint : before[i];
      if (after[i] != expected && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << int(after[i]) << ", expected "
                      << expected;
    }
  EXPECT_EQ(wrong, 0);
}

// The prompt's grey bar has to stand out from what lies around it.
TEST_F(LevelMap, PromptBarIsSetOffFromItsSurroundings) {
  Machine m;
  ASSERT_NO_FATAL_FAILURE(Load(m));
  constexpr int barColour = 7, textColour = 1;
  int blending = 0;
  auto check = [&](int x, int y) {
    const int c = ReadPixel(m, x, y);
    if ((c == barColour || c == textColour) && ++blending <= 5)
      ADD_FAILURE() << "(" << x << "," << y << ") next to the prompt bar is " << c;
  };
  for (int x = PromptLeft - 1; x <= PromptRight + 1; ++x) {
    check(x, PromptTop - 1);
    check(x, PromptBottom + 1);
  }
  for (int y = PromptTop; y <= PromptBottom; ++y) {
    check(PromptLeft - 1, y);
    check(PromptRight + 1, y);
  }
  EXPECT_EQ(blending, 0);
}

}  // namespace
