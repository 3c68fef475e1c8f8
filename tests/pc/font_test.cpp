#include "pc/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

bool Pixel(uint8_t code, int x, int y) { return (FontGlyph(code)[y] >> (7 - x)) & 1; }

int PixelCount(uint8_t code) {
  int n = 0;
  for (const uint8_t row : FontGlyph(code)) n += std::popcount(row);
  return n;
}

TEST(Font, EveryCodeButTheBlanksHasItsOwnShape) {
  // The eight rows of a glyph as one number: GCC 12 warns falsely (-Wstringop-overread) about
  // the byte comparison a map of byte vectors makes once optimised.
  std::map<uint64_t, int> seen;
  for (int code = 0; code < 256; ++code) {
    uint64_t rows = 0;
    for (const uint8_t row : FontGlyph(static_cast<uint8_t>(code))) rows = rows << 8 | row;
    const bool blank = code == 0 || code == ' ' || code == 255;
    EXPECT_EQ(PixelCount(static_cast<uint8_t>(code)) == 0, blank) << "code " << code;
    if (blank) continue;
    const auto [it, added] = seen.emplace(rows, code);
    EXPECT_TRUE(added) << "code " << code << " looks like code " << it->second;
  }
}

// Letters and digits share a baseline and leave the rightmost column as the gap to the next
// character; only the descenders use the bottom row.
TEST(Font, LettersAndDigitsLineUp) {
  struct Case {
    std::string codes;
    int firstRow, lastRow;
  };
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", 0, 6},
      {"acemnorsuvwxz", 2, 6},
      {"bdhklt", 0, 6},
      {"gjpqy", 0, 7},
  };
  for (const Case& c : cases)
    for (const char ch : c.codes) {
      const uint8_t code = static_cast<uint8_t>(ch);
      int top = 8, bottom = -1;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if (Pixel(code, x, y)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            EXPECT_NE(x, 7) << "'" << ch << "' touches its right neighbour";
          }
      EXPECT_GE(top, c.firstRow) << "'" << ch << "'";
      EXPECT_EQ(bottom, c.lastRow) << "'" << ch << "'";
      if (c.firstRow == 0 && c.lastRow == 6) {
        EXPECT_EQ(top, 0) << "'" << ch << "'";
      }
    }
}

// The line-drawing characters: which lines leave the cell on each side (0 none, 1 single,
// 2 double), so that neighbouring cells join without gaps.
TEST(Font, LineDrawingCharactersJoinAcrossCells) {
  struct Arms {
    int code, up, down, left, right;
  };
  constexpr Arms arms[] = {
      {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
      {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
      {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
      {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
      {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
      {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
      {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
      {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
  };
  // What an edge of the cell looks like: horizontal lines cross the left and right edges on
  // these rows, vertical lines the top and bottom edges on these columns.
  const uint8_t rowsAtSide[3] = {0b00000000, 0b00010000, 0b00101000};    // bit 7 - row
  const uint8_t columnsAtEnd[3] = {0b00000000, 0b00011000, 0b01100110};  // bit 7 - column
  for (const Arms& a : arms) {
    const uint8_t code = static_cast<uint8_t>(a.code);
    uint8_t left = 0, right = 0;
    for (int y = 0; y < 8; ++y) {
      left |= static_cast<uint8_t>(Pixel(code, 0, y) << (7 - y));
      right |= static_cast<uint8_t>(Pixel(code, 7, y) << (7 - y));
    }
    EXPECT_EQ(FontGlyph(code)[0], columnsAtEnd[a.up]) << "top edge of " << a.code;
    EXPECT_EQ(FontGlyph(code)[7], columnsAtEnd[a.down]) << "bottom edge of " << a.code;
    EXPECT_EQ(left, rowsAtSide[a.left]) << "left edge of " << a.code;
    EXPECT_EQ(right, rowsAtSide[a.right]) << "right edge of " << a.code;
  }
}

TEST(Font, LinesRunStraightThroughTheCell) {
  // A plain line is the same on every row (vertical) or is one full row (horizontal).
  for (const uint8_t code : {179, 186})
    for (int y = 1; y < 8; ++y) EXPECT_EQ(FontGlyph(code)[y], FontGlyph(code)[0]) << int(code);
  EXPECT_EQ(FontGlyph(196)[3], 0xFF);
  EXPECT_EQ(PixelCount(196), 8);
  EXPECT_EQ(FontGlyph(205)[2], 0xFF);
  EXPECT_EQ(FontGlyph(205)[4], 0xFF);
  EXPECT_EQ(PixelCount(205), 16);
  // The cross is the two single lines laid over each other.
  for (int y = 0; y < 8; ++y)
    EXPECT_EQ(FontGlyph(197)[y], FontGlyph(179)[y] | FontGlyph(196)[y]) << "row " << y;
}

TEST(Font, BlocksAreExactHalvesAndShadesGetDarker) {
  struct Case {
    int code;
    uint8_t rows[8];
  };
  const Case cases[] = {
      {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {220, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {221, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
      {222, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
      {223, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    for (int y = 0; y < 8; ++y)
      EXPECT_EQ(FontGlyph(static_cast<uint8_t>(c.code))[y], c.rows[y]) << c.code << " row " << y;
  EXPECT_EQ(PixelCount(176), 16);
  EXPECT_EQ(PixelCount(177), 32);
  EXPECT_EQ(PixelCount(178), 48);
  // Shades tile: the pattern repeats every four pixels across and every two rows down, so
  // neighbouring cells continue it.
  for (const uint8_t code : {176, 177, 178})
    for (int y = 0; y < 8; ++y) {
      const uint8_t row = FontGlyph(code)[y];
      EXPECT_EQ(row >> 4, row & 15) << int(code) << " row " << y;
      EXPECT_EQ(row, FontGlyph(code)[y % 2]) << int(code) << " row " << y;
    }
}

}  // namespace
