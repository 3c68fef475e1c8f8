/*
 * Checks the text screen calls on a Machine and the drawing of a text screen into pixels. The
 * clear, print and locate tests call TextClear, TextPrint or TextLocate, then read the characters,
 * attributes and cursor straight from m.display.text. The drawing test needs no Machine: it fills
 * a TextModeScreen by hand and compares the pixels with ones it works out from the font. Rows and
 * columns count from 1, while the cell arrays are flat, row after row, and count from 0.
 */
#include "runtime/textmode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/font.h"
#include "pc/machine.h"
#include "pc/stop.h"

namespace {

// Row 2, column 1 is cell (2 - 1) * TextColumns + 0, the one right after the end of row 1.
char CharAt(const Machine& m, int row, int col) {
  return static_cast<char>(m.display.text.chars[(row - 1) * TextColumns + (col - 1)]);
}

std::string RowText(const Machine& m, int row) {
  std::string s;
  for (int col = 1; col <= TextColumns; ++col) s += CharAt(m, row, col);
  return s;
}

std::string Blanks(int n) { return std::string(n, ' '); }

TEST(TextMode, ClearBlanksTheScreenInLightGreyAndHomesTheCursor) {
  Machine m;
  // Every value starts out different from what the clear must leave, so a cell or cursor it skips
  // shows up.
  m.display.text.chars.fill('x');
  m.display.text.attrs.fill(0x4E);
  m.display.text.cursorRow = 7;
  m.display.text.cursorCol = 33;
  TextClear(m);
  for (int i = 0; i < TextColumns * TextRows; ++i) {
    ASSERT_EQ(m.display.text.chars[i], ' ') << "cell " << i;
    ASSERT_EQ(m.display.text.attrs[i], 7) << "cell " << i;
  }
  EXPECT_EQ(m.display.text.cursorRow, 1);
  EXPECT_EQ(m.display.text.cursorCol, 1);
}

TEST(TextMode, MessageAtTheCursorThenANewLine) {
  Machine m;
  TextClear(m);
  // The fill comes after TextClear, which sets attributes to 7 itself; only then does a 7 under
  // the message prove that TextPrint wrote it.
  m.display.text.attrs.fill(0x1F);
  const std::string message = "MISSING FILES...  NEEDS DELVORIX.OVL & DELVORIX.OV1";
  TextLocate(m, 10, 10);
  TextPrint(m, message, true);
  EXPECT_EQ(RowText(m, 10),
            Blanks(9) + message + Blanks(80 - 9 - static_cast<int>(message.size())));
  for (int k = 0; k < static_cast<int>(message.size()); ++k)
    EXPECT_EQ(m.display.text.attrs[9 * TextColumns + 9 + k], 7) << "column " << 10 + k;
  EXPECT_EQ(m.display.text.attrs[9 * TextColumns + 8], 0x1F);  // cells not printed keep theirs
  EXPECT_EQ(m.display.text.cursorRow, 11);
  EXPECT_EQ(m.display.text.cursorCol, 1);
}

TEST(TextMode, PrintWrapsAtColumn80AndScrollsAtRow25) {
  struct Case {
    const char* name;
    int row, col;
    std::string text;
    bool newLine;
    int cursorRow, cursorCol;
    std::vector<std::pair<int, std::string>> rows;  // row number, how it starts
  };
  // "ABC" from row 3, column 79 puts A and B in columns 79 and 80 and C over the r of "row4",
  // hence "Cow4" and the cursor at column 2. From row 25 the same overflow moves all rows up one,
  // so "row2" ends on row 1.
  const Case cases[] = {
      {"stays on the row", 3, 5, "ab", false, 3, 7, {{3, "row3ab "}}},
      {"wraps", 3, 79, "ABC", false, 4, 2, {{3, "row3" + Blanks(74) + "AB"}, {4, "Cow4 "}}},
      {"last column wraps at once",
       3,
       80,
       "A",
       false,
       4,
       1,
       {{3, "row3" + Blanks(75) + "A"}, {4, "row4 "}}},
      {"newline after a wrap", 3, 80, "A", true, 5, 1, {{4, "row4 "}, {5, "row5 "}}},
      {"scrolls at the bottom",
       25,
       79,
       "XYZ",
       false,
       25,
       2,
       {{1, "row2"}, {23, "row24"}, {24, Blanks(78) + "XY"}, {25, "Z" + Blanks(79)}}},
      {"newline scrolls at the bottom",
       25,
       1,
       "end",
       true,
       25,
       1,
       {{1, "row2"}, {24, "end "}, {25, Blanks(80)}}},
  };
  for (const Case& c : cases) {
    Machine m;
    TextClear(m);
    // Rows 1-24 say which row they are, so a scroll shows.
    for (int row = 1; row <= TextRows - 1; ++row) {
      TextLocate(m, row, 1);
      TextPrint(m, "row" + std::to_string(row), false);
    }
    TextLocate(m, c.row, c.col);
    TextPrint(m, c.text, c.newLine);
    EXPECT_EQ(m.display.text.cursorRow, c.cursorRow) << c.name;
    EXPECT_EQ(m.display.text.cursorCol, c.cursorCol) << c.name;
    // Only as many characters as the expected start has are compared, so an 80-character start
    // checks the whole row.
    for (const auto& [row, start] : c.rows)
      EXPECT_EQ(RowText(m, row).substr(0, start.size()), start) << c.name << ", row " << row;
  }
}

TEST(TextMode, LocateOffTheScreenIsAnIllegalFunctionCall) {
  struct Case {
    int row, col;
  };
  const Case cases[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-5, -5}};
  for (const Case& c : cases) {
    Machine m;
    try {
      TextLocate(m, c.row, c.col);
      // Reached only if TextLocate returns instead of throwing; the failure is recorded and the
      // loop goes on.
      ADD_FAILURE() << c.row << ", " << c.col << " accepted";
    } catch (const ProgramExit& end) {
      EXPECT_EQ(end.message, "Illegal function call") << c.row << ", " << c.col;
    }
  }
  Machine m;
  // The far corner is still on the screen: both limits are inclusive.
  TextLocate(m, 25, 80);
  EXPECT_EQ(m.display.text.cursorRow, 25);
  EXPECT_EQ(m.display.text.cursorCol, 80);
}

TEST(TextMode, RenderDrawsEveryCellWithItsAttribute) {
  TextModeScreen screen;
  screen.chars.fill(' ');
  screen.attrs.fill(0x00);
  struct Cell {
    int row, col;
    uint8_t code, attr;
  };
  const Cell cells[] = {{1, 1, 'A', 0x1E},
                        {25, 80, 'z', 0x4F},
                        {10, 10, 0xC9, 0x07},
                        {13, 41, 0xDB, 0x2A},
                        {2, 1, ' ', 0x50}};
  for (const Cell& c : cells) {
    screen.chars[(c.row - 1) * TextColumns + c.col - 1] = c.code;
    screen.attrs[(c.row - 1) * TextColumns + c.col - 1] = c.attr;
  }
  // 99 is no colour a 4-bit attribute half can give, so a pixel left undrawn fails the comparison.
  std::vector<uint8_t> out(ScreenWidth * ScreenHeight, 99);
  RenderTextScreen(screen, std::span<uint8_t, ScreenWidth * ScreenHeight>(out.data(), out.size()));
  std::vector<uint8_t> want(ScreenWidth * ScreenHeight, 0);
  for (const Cell& c : cells) {
    // The top bit of a glyph byte is the leftmost pixel. Set bits take the low half of the
    // attribute, clear bits the high half: 0x1E gives 14 on 1. The cell at row 25, column 80
    // starts at pixel 632, 192.
    const auto glyph = FontGlyph(c.code);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        want[(8 * (c.row - 1) + y) * ScreenWidth + 8 * (c.col - 1) + x] =
            (glyph[y] >> (7 - x)) & 1 ? (c.attr & 15) : (c.attr >> 4);
  }
  for (int i = 0; i < ScreenWidth * ScreenHeight; ++i)
    ASSERT_EQ(out[i], want[i]) << "pixel " << i % ScreenWidth << ", " << i / ScreenWidth;
}

}  // namespace
