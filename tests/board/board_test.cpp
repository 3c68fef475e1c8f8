/*
 * Checks how the board is laid out, stamped, probed, erased and framed by comparing screen pixels
 * with captured sprite images. The fixture paints a made-up sheet, captures it into the game's
 * sprites and wipes the screen, so the tests built on it start from black. Tests then stamp cells
 * and check them in two ways: the probe reports what kind of cell it is, and a pixel-by-pixel
 * comparison shows that the whole picture arrived. Captured images serve as the reference, so
 * their sizes and probe colours have a test of their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/cells.h"
#include "board/frame.h"
#include "board/geometry.h"
#include "board/sprites.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "state/game.h"

namespace {

// Pixel of a captured image, read back from its planes.
int ImagePixel(const ImageArray& a, int x, int y) {
  // Two 16-bit words, width and height, come before the pixels, hence the 4 added to the byte
  // offset below. Each row stores its four planes one after another. With width 30 a plane row
  // takes 4 bytes, so pixel (9, 2) in plane 1 is at byte 4 + 9 * 4 + 1 = 41: the high half of word
  // 20, bit 6.
  const int w = a[0];
  const int rowBytes = (w + 7) / 8;
  int colour = 0;
  for (int p = 0; p < 4; ++p) {
    const size_t b = 4 + static_cast<size_t>(y * 4 + p) * rowBytes + x / 8;
    const uint8_t byte = static_cast<uint8_t>(a[b / 2] >> ((b & 1) * 8));
    colour |= ((byte >> (7 - x % 8)) & 1) << p;
  }
  return colour;
}

// A sheet with a distinct picture in every capture rectangle and the probe colours the rules
// need, captured the way start-up does.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GraphicsScreen(m);
    for (const SpriteSpec& spec : SpriteTable) {
      // The blank has no picture on the sheet; it is captured below, once the screen is black.
      if (spec.id == SpriteBlank) continue;
      for (int y = spec.y1; y <= spec.y2; ++y)
        for (int x = spec.x1; x <= spec.x2; ++x)
          SetPixel(m.display, PageMain, x, y, (x * 3 + y + spec.id) % 16);
      // Probe colours go in after the fill, which would otherwise overwrite them.
      if (spec.probe != NoProbe) SetPixel(m.display, PageMain, spec.x1, spec.y1, spec.probe);
      if (spec.secondProbe != NoProbe)
        SetPixel(m.display, PageMain, spec.x1 + 1, spec.y1, spec.secondProbe == 14 ? 14 : 9);
    }
    CaptureSprites(game);
    FillBox(m, 0, 0, 639, 199, 0);
    CaptureBlank(game);
  }

  // A failed ASSERT leaves only this helper, so the calling test carries on with its next check.
  void ExpectCellShows(SpriteId sprite, int col, int row) {
    for (int dy = 0; dy < CellHeight; ++dy)
      for (int dx = 0; dx < CellWidth; ++dx)
        ASSERT_EQ(ReadPixel(m, ColumnX[col] + dx, RowY[row] + dy),
                  ImagePixel(game.sprites[sprite], dx, dy))
            << SpriteTable[sprite].name << " in cell " << col << "," << row << " pixel " << dx
            << "," << dy;
  }

  // Must stay above game, which is constructed from it.
  Machine m;
  Game game{m};
};

TEST(BoardGeometry, ColumnsAndRows) {
  struct Case {
    int index, at;
  } columns[] = {{1, 14}, {2, 44}, {12, 344}, {19, 554}, {20, 584}},
    rows[] = {{1, 10}, {2, 24}, {11, 150}, {12, 164}};
  // Columns are 30 pixels apart from 14, so column 19 starts at 14 + 18 * 30 = 554. Rows are 14
  // apart from 10, so row 12 starts at 10 + 11 * 14 = 164.
  for (const Case& c : columns) EXPECT_EQ(ColumnX[c.index], c.at) << "column " << c.index;
  for (const Case& c : rows) EXPECT_EQ(RowY[c.index], c.at) << "row " << c.index;
  EXPECT_EQ(ColumnX.size(), 51u);  // indexed from 1, room for 50
  EXPECT_EQ(RowY.size(), 41u);     // room for 40
  // Entries past the 20 columns and 12 rows in use stay zero rather than continuing the series.
  EXPECT_EQ(ColumnX[21], 0);
  EXPECT_EQ(RowY[13], 0);
}

TEST_F(BoardTest, CapturedSpritesHaveTheirSizesAndProbeColours) {
  for (const SpriteSpec& spec : SpriteTable) {
    const ImageArray& a = game.sprites[spec.id];
    // The size has to hold before the header words are read, so a mismatch ends the test here.
    ASSERT_EQ(a.size(), static_cast<size_t>(spec.words)) << spec.name;
    EXPECT_EQ(a[0], spec.x2 - spec.x1 + 1) << spec.name;
    EXPECT_EQ(a[1], spec.y2 - spec.y1 + 1) << spec.name;
    if (spec.probe != NoProbe) {
      EXPECT_EQ(ImagePixel(a, 0, 0), spec.probe) << spec.name;
    }
  }
  // Both hazard pictures probe as the same kind, so the pixel right of the probe point is what
  // tells idle from fire.
  EXPECT_EQ(ImagePixel(game.sprites[SpriteHazardIdle], 1, 0), 14);
  EXPECT_NE(ImagePixel(game.sprites[SpriteHazardFire], 1, 0), 14);
}

TEST_F(BoardTest, ProbeAfterStampGivesTheCellKind) {
  struct Case {
    SpriteId sprite;
    int kind;
  } cases[] = {
      {SpriteMan, CellMan},          {SpriteGold, CellGold},        {SpriteCreature, CellSolid},
      {SpriteHazardFire, CellSolid}, {SpriteHazardIdle, CellSolid}, {SpriteExit, CellExit},
      {SpriteBlock, CellBlock},      {SpriteBonus, CellBonus},      {SpriteBlank, CellEmpty}};
  // The four corners of the board and one cell inside it.
  struct Cell {
    int col, row;
  } cells[] = {{1, 1}, {20, 12}, {7, 5}, {20, 1}, {1, 12}};
  for (const Case& c : cases)
    for (const Cell& cell : cells) {
      // Wiping first removes the previous stamp, so the neighbours can be expected to probe empty.
      FillBox(m, 0, 0, 639, 199, 0);
      StampCell(game, c.sprite, cell.col, cell.row);
      EXPECT_EQ(ProbeCell(game, cell.col, cell.row), c.kind)
          << SpriteTable[c.sprite].name << " in " << cell.col << "," << cell.row;
      ExpectCellShows(c.sprite, cell.col, cell.row);
      // The neighbours' probe points lie outside the Cell.
      if (cell.col < BoardColumns) {
        EXPECT_EQ(ProbeCell(game, cell.col + 1, cell.row), CellEmpty);
      }
      if (cell.row < BoardRows) {
        EXPECT_EQ(ProbeCell(game, cell.col, cell.row + 1), CellEmpty);
      }
    }
  StampCell(game, SpriteHazardIdle, 4, 4);
  StampCell(game, SpriteHazardFire, 5, 4);
  EXPECT_EQ(ReadPixel(m, ColumnX[4] + 1, RowY[4]), 14);
  EXPECT_NE(ReadPixel(m, ColumnX[5] + 1, RowY[4]), 14);
}

TEST_F(BoardTest, CellsTouchWithoutOverlap) {
  // Stamping every Cell of a 3 x 3 block leaves each one showing its own sprite.
  const SpriteId pattern[] = {SpriteMan,      SpriteGold,     SpriteBlock,
                              SpriteBolt,     SpriteExit,     SpriteBonus,
                              SpriteCreature, SpriteManLost1, SpriteManLost2};
  // All nine are stamped before any is checked, so a later stamp spilling into an earlier cell
  // would show. For example, k = 5 goes to column 11, row 7.
  for (int k = 0; k < 9; ++k) StampCell(game, pattern[k], 9 + k % 3, 6 + k / 3);
  for (int k = 0; k < 9; ++k) ExpectCellShows(pattern[k], 9 + k % 3, 6 + k / 3);
}

TEST_F(BoardTest, EraseCellEmptiesOnlyThatCell) {
  for (int col = 4; col <= 6; ++col)
    for (int row = 3; row <= 5; ++row) StampCell(game, SpriteBlock, col, row);
  EraseCell(game, 5, 4);
  EXPECT_EQ(ProbeCell(game, 5, 4), CellEmpty);
  // The probe alone would miss leftovers elsewhere in the cell, so every pixel is read.
  for (int dy = 0; dy < CellHeight; ++dy)
    for (int dx = 0; dx < CellWidth; ++dx)
      ASSERT_EQ(ReadPixel(m, ColumnX[5] + dx, RowY[4] + dy), 0);
  for (int col = 4; col <= 6; ++col)
    for (int row = 3; row <= 5; ++row)
      if (col != 5 || row != 4) ExpectCellShows(SpriteBlock, col, row);
}

TEST_F(BoardTest, XorStampTwiceRestoresTheCell) {
  StampCell(game, SpriteCreature, 10, 6);
  // A colour XORed with itself gives 0, which blanks the cell; XORing the same picture onto black
  // then brings it back.
  StampCell(game, SpriteCreature, 10, 6, PutMode::Xor);
  EXPECT_EQ(ProbeCell(game, 10, 6), CellEmpty);
  StampCell(game, SpriteCreature, 10, 6, PutMode::Xor);
  ExpectCellShows(SpriteCreature, 10, 6);
}

TEST_F(BoardTest, DrawBoardFrame) {
  ClearScreen(m);
  StampCell(game, SpriteGold, 3, 3);
  StampCell(game, SpriteBlock, 20, 12);  // touches the frame from inside
  // These values differ from the ones expected afterwards, so the checks pass only if drawing the
  // frame resets them.
  game.Men = 2;
  game.MenLost = 5;
  game.MenX.fill(99);
  DrawBoardFrame(game);

  EXPECT_EQ(game.Men, 8);
  EXPECT_EQ(game.MenLost, 0);
  // Slots are 38 pixels apart: slot 8 is at 25 + 7 * 38 = 291.
  const int16_t menX[] = {25, 63, 101, 139, 177, 215, 253, 291};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(game.MenX[k], menX[k - 1]) << "slot " << k;
  // Slots beyond the eighth do not keep the 99 filled in above.
  EXPECT_EQ(game.MenX[9], 0);

  // A man is 30 wide, which leaves 8 pixels between slots that must show the surround colour.
  auto inSlot = [&](int x, int y) {
    for (int16_t sx : menX)
      if (x >= sx && x < sx + CellWidth && y >= 184 && y < 184 + CellHeight) return true;
    return false;
  };
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      // The frame is one pixel thick and lies just outside the cells: 14 - 1 = 13 on the left, 14
      // + 20 * 30 = 614 on the right.
      const bool onFrame = ((x == 13 || x == 614) && y >= 9 && y <= 178) ||
                           ((y == 9 || y == 178) && x >= 13 && x <= 614);
      const bool inBoard = x >= 14 && x <= 613 && y >= 10 && y <= 177;
      if (onFrame) {
        ASSERT_EQ(ReadPixel(m, x, y), 15) << "frame " << x << "," << y;
      } else if (!inBoard && !inSlot(x, y)) {
        ASSERT_EQ(ReadPixel(m, x, y), 7) << "surround " << x << "," << y;
      }
    }
  // Both were stamped before the frame was drawn, so this shows that drawing it leaves the board's
  // contents alone.
  ExpectCellShows(SpriteGold, 3, 3);
  ExpectCellShows(SpriteBlock, 20, 12);
  EXPECT_EQ(ProbeCell(game, 4, 3), CellEmpty);
  for (int16_t sx : menX) {
    for (int dy = 0; dy < CellHeight; ++dy)
      for (int dx = 0; dx < CellWidth; ++dx)
        ASSERT_EQ(ReadPixel(m, sx + dx, 184 + dy), ImagePixel(game.sprites[SpriteMan], dx, dy))
            << "man at " << sx;
  }
  // One Cell beyond the last column or row probes the frame.
  EXPECT_EQ(ReadPixel(m, ColumnX[20] + CellWidth, RowY[5]), 15);
  // Row 12 starts at 164, and 164 + 14 = 178 is the frame's bottom line.
  EXPECT_EQ(ReadPixel(m, ColumnX[5], RowY[12] + CellHeight), 15);
}

}  // namespace
