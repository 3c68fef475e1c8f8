/*
 * Checks the sprite sheet against the table of rectangles used to cut it up. LoadedSheet loads the
 * picture, captures the sprites and stamps them back onto a black page, so its tests judge the
 * captured images and not the file's pixels. The other two tests need no machine: one compares the
 * table's rectangles in pairs, the other reads the picture's header and run lengths straight from
 * disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "board/sprites.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"
#include "state/game.h"

namespace {

const std::string SheetPath = std::string(DELVORIX_BUILD_DIR) + "/DELVORIX.OVL";

// The sheet as the game sees it: loaded onto PageMain after the switch to graphics.
struct LoadedSheet : ::testing::Test {
  Machine pc;
  // Built from pc, so it has to be declared after it.
  Game game{pc};
  void SetUp() override {
    GraphicsScreen(pc);
    ASSERT_EQ(LoadPicture(pc, SheetPath, 0, 0), 0) << SheetPath;
    CaptureSprites(game);
  }
  // The pixels of a captured cell sprite, read back by stamping it onto a black page.
  std::vector<int> Stamped(SpriteId id) {
    // A machine of its own, so that stamping does not draw over the loaded sheet.
    Machine scratch;
    GraphicsScreen(scratch);
    FillBox(scratch, 0, 0, 639, 199, 0);
    PutImage(scratch, 100, 100, game.sprites[id], 0, PutMode::Copy);
    std::vector<int> pixels;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 30; ++x) pixels.push_back(ReadPixel(scratch, 100 + x, 100 + y));
    return pixels;
  }
};

TEST_F(LoadedSheet, EverySpriteProbesAsTheRulesExpect) {
  for (const SpriteSpec& spec : SpriteTable) {
    if (spec.id == SpriteBlank || spec.probe == NoProbe) continue;
    const std::vector<int> pixels = Stamped(spec.id);
    EXPECT_EQ(pixels[0], spec.probe) << spec.name;
    const int second = pixels[1];
    // NotYellow rules out colour 14 alone, while NoProbe asks nothing of the second pixel.
    if (spec.secondProbe == NotYellow) {
      EXPECT_NE(second, 14) << spec.name << " must not look idle";
    } else if (spec.secondProbe != NoProbe) {
      EXPECT_EQ(second, spec.secondProbe) << spec.name;
    }
  }
}

// A sprite whose picture sits in the wrong place would be captured half empty.
TEST_F(LoadedSheet, EveryCellSpriteIsDrawnAndDiffersFromTheOthers) {
  std::vector<std::vector<int>> seen;
  for (const SpriteSpec& spec : SpriteTable) {
    // Both edges are inclusive, so a difference of 29 is the 30-pixel width that Stamped reads.
    if (spec.id == SpriteBlank || spec.x2 - spec.x1 != 29) continue;
    const std::vector<int> pixels = Stamped(spec.id);
    int lit = 0;
    for (int colour : pixels) lit += colour != 0;
    EXPECT_GE(lit, 30) << spec.name << " is nearly empty";
    for (const auto& other : seen) EXPECT_NE(pixels, other) << spec.name << " repeats a sprite";
    seen.push_back(pixels);
  }
}

TEST(SpriteTableLayout, NoTwoCaptureRectanglesOverlap) {
  for (const SpriteSpec& a : SpriteTable)
    for (const SpriteSpec& b : SpriteTable) {
      // Keeping only a.id < b.id compares a pair once and no sprite with itself.
      if (a.id >= b.id || a.id == SpriteBlank || b.id == SpriteBlank) continue;
      const bool apart = a.x2 < b.x1 || b.x2 < a.x1 || a.y2 < b.y1 || b.y2 < a.y1;
      EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
    }
}

TEST(SpriteSheetFile, IsA640x200FourPlanePcx) {
  std::ifstream in(SheetPath, std::ios::binary);
  ASSERT_TRUE(in) << SheetPath;
  std::vector<unsigned char> header(128);
  in.read(reinterpret_cast<char*>(header.data()), 128);
  ASSERT_EQ(in.gcount(), 128);
  EXPECT_EQ(header[0], 10);
  EXPECT_EQ(header[65], 4);
  EXPECT_EQ(header[66] | header[67] << 8, 80);
  EXPECT_EQ((header[8] | header[9] << 8) - (header[4] | header[5] << 8) + 1, 640);
  EXPECT_EQ((header[10] | header[11] << 8) - (header[6] | header[7] << 8) + 1, 200);

  // The data holds exactly 200 lines of 4 planes: a loaded sheet leaves nothing below it.
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
  size_t bytes = 0;
  // A byte of 0xC0 or more carries a run length in its low six bits, and i++ steps over the byte
  // to be repeated: C5 0F adds 5.
  for (size_t i = 0; i < data.size(); ++i) bytes += data[i] >= 0xC0 ? (data[i++] & 0x3F) : 1;
  EXPECT_EQ(bytes, 200u * 4 * 80);
}

}  // namespace
