/*
 * Checks text drawing by painting the same characters pixel by pixel into a second Machine and
 * comparing all display memory. Scribble fills the planes with noise, Expected copies them and
 * paints the characters that should appear through FontGlyph and SetPixel, and FirstDifference
 * names the first byte that does not agree. Expected must be called before the text is printed,
 * since it starts from the planes as they are at that moment.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/font.h"
#include "pc/machine.h"

namespace {

using Planes = decltype(Display::planes);

// Every plane byte different from its neighbours, so any stray write shows.
void Scribble(Machine& m) {
  // The seed is fixed, so every call leaves the same noise.
  uint32_t seed = 12345;
  for (auto& plane : m.display.planes)
    for (auto& byte : plane) {
      seed = seed * 1103515245u + 12345u;
      byte = static_cast<uint8_t>(seed >> 16);
    }
}

// What the planes must hold after painting `text` with its first cell's top-left pixel at
// (x, y) of `page`, each character 8 pixels to the right of the one before; `drawn` tells
// which characters are expected to appear.
Planes Expected(const Machine& before, int32_t page, const std::string& text,
                const std::vector<bool>& drawn, int x, int y, int fg, int bg) {
  Machine m;
  m.display.planes = before.display.planes;
  for (size_t k = 0; k < text.size(); ++k) {
    // A skipped character still takes its 8 pixels, since positions come from k. The vector needs
    // an entry for each character of the text.
    if (!drawn[k]) continue;
    // The cast keeps codes from 0x80 up from turning negative where char is signed.
    const auto glyph = FontGlyph(static_cast<uint8_t>(text[k]));
    for (int row = 0; row < 8; ++row)
      for (int bit = 0; bit < 8; ++bit)
        SetPixel(m.display, page, x + 8 * static_cast<int>(k) + bit, y + row,
                 (glyph[row] >> (7 - bit)) & 1 ? fg : bg);
  }
  return m.display.planes;
}

// The first plane byte where two memories differ, as "plane p byte b", or "".
std::string FirstDifference(const Planes& a, const Planes& b) {
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < PlaneBytes; ++i)
      if (a[p][i] != b[p][i]) return "plane " + std::to_string(p) + " byte " + std::to_string(i);
  return "";
}

// Rows and columns count from 1, so a cell's corner is at 8 * (col - 1), 8 * (row - 1). With
// column 0 the A would start at x = -8 and is left out, while the B lands in column 1.
TEST(PrintAt, DrawsOnlyTheCellsOnTheGrid) {
  struct Case {
    const char* name;
    std::string text;
    int row, col;
    std::vector<bool> drawn;
  };
  const Case cases[] = {
      {"top-left cell", "A", 1, 1, {true}},
      {"bottom-right cell", "Z", 25, 80, {true}},
      {"column 81", "A", 1, 81, {false}},
      {"row 26", "A", 26, 1, {false}},
      {"row 0", "A", 0, 1, {false}},
      {"column 0 skips only the first", "AB", 3, 0, {false, true}},
      {"far left", "ABC", 3, -1000, {false, false, false}},
      {"runs off the right edge, no wrap", "XYZ", 7, 79, {true, true, false}},
      {"middle of the screen", "Hello, world", 12, 30, std::vector<bool>(12, true)},
      {"every code", std::string("\x01\xb3\xc4\xdb\xff", 5), 20, 5, std::vector<bool>(5, true)},
  };
  for (const Case& c : cases) {
    Machine m;
    Scribble(m);
    const Planes want =
        Expected(m, PageMain, c.text, c.drawn, 8 * (c.col - 1), 8 * (c.row - 1), 14, 1);
    PrintAt(m, c.text, c.row, c.col, 14, 1);
    // Comparing the description instead of the planes makes a failure show the plane and byte.
    EXPECT_EQ(FirstDifference(m.display.planes, want), "") << c.name;
  }
}

// A character is drawn whole or not at all: its corner must lie within 0 to 632 across and 0 to
// 192 down. From x = 625 the A fits, but the B at 633 would need pixel 640, so it is dropped, and
// so is the C.
TEST(PrintAtPixel, PaintsExactlyTheCellsOnTheScreen) {
  struct Case {
    const char* name;
    std::string text;
    int x, y;
    std::vector<bool> drawn;
  };
  const Case cases[] = {
      {"x = 253 straddles bytes", "Hi!", 253, 37, {true, true, true}},
      {"byte-aligned", "ok", 16, 8, {true, true}},
      {"bottom-right corner", "Z", 632, 192, {true}},
      {"one pixel too far right", "A", 633, 0, {false}},
      {"one pixel too low", "A", 0, 193, {false}},
      {"above the screen", "A", 0, -1, {false}},
      {"left edge cuts the first", "AB", -1, 0, {false, true}},
      {"right edge cuts the last", "ABC", 625, 10, {true, false, false}},
  };
  for (const Case& c : cases) {
    Machine m;
    Scribble(m);
    const Planes want = Expected(m, PageMain, c.text, c.drawn, c.x, c.y, 15, 4);
    PrintAtPixel(m, c.text, c.x, c.y, 15, 4);
    EXPECT_EQ(FirstDifference(m.display.planes, want), "") << c.name;
  }
}

// The two blocks cover pixels 253 to 268. Pixel 252 shares byte 31 with the first block and pixel
// 269 shares byte 33 with the second, so whole-byte writes would damage them.
TEST(PrintAtPixel, UnalignedCharacterLeavesItsNeighboursAlone) {
  Machine m;
  for (int y = 0; y < 8; ++y)
    for (int x = 240; x < 290; ++x) SetPixel(m.display, PageMain, x, y, 9);
  PrintAtPixel(m, std::string(2, '\xdb'), 253, 0, 12, 0);  // full blocks: every pixel fg
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(GetPixel(m.display, PageMain, 252, y), 9) << "row " << y;
    for (int x = 253; x < 269; ++x) EXPECT_EQ(GetPixel(m.display, PageMain, x, y), 12) << x;
    EXPECT_EQ(GetPixel(m.display, PageMain, 269, y), 9) << "row " << y;
  }
}

TEST(PrintAt, OnlyTheLowFourBitsOfAColourCount) {
  struct Case {
    int fg, bg, wantFg, wantBg;
  };
  // Negative colours are cut the same way: -1 has all low bits set and gives 15, while -16 has
  // none and gives 0. 0x105 gives 5.
  const Case cases[] = {
      {0x1F, 0xF3, 15, 3}, {16, 32, 0, 0}, {-1, -16, 15, 0}, {0x7A, 0x105, 10, 5}};
  for (const Case& c : cases) {
    Machine m;
    Scribble(m);
    const Planes want = Expected(m, PageMain, "W", {true}, 0, 0, c.wantFg, c.wantBg);
    PrintAt(m, "W", 1, 1, c.fg, c.bg);
    EXPECT_EQ(FirstDifference(m.display.planes, want), "") << c.fg << " on " << c.bg;
    // Puts the noise back, so the second print starts without the first W.
    Scribble(m);
    const Planes wantPixel = Expected(m, PageMain, "W", {true}, 5, 5, c.wantFg, c.wantBg);
    PrintAtPixel(m, "W", 5, 5, c.fg, c.bg);
    EXPECT_EQ(FirstDifference(m.display.planes, wantPixel), "") << c.fg << " on " << c.bg;
  }
}

TEST(PrintAt, DrawsOnTheDrawPageOnly) {
  Machine m;
  Scribble(m);
  m.display.drawPage = PageAux;
  // Column 78 starts at 8 * 77 = 616, the same as 8 * 79 - 16, so the three letters end exactly at
  // the right edge.
  const Planes want = Expected(m, PageAux, "AUX", {true, true, true}, 8 * 79 - 16, 8 * 24, 7, 2);
  PrintAt(m, "AUX", 25, 78, 7, 2);
  EXPECT_EQ(FirstDifference(m.display.planes, want), "");
  // The whole of display memory is compared, so PageMain staying as it was is checked too.
  const Planes wantPixel = Expected(m, PageAux, "px", {true, true}, 3, 0, 1, 14);
  // The expected planes for this call were taken after the first print, so they also require AUX
  // to stay as drawn.
  PrintAtPixel(m, "px", 3, 0, 1, 14);
  EXPECT_EQ(FirstDifference(m.display.planes, wantPixel), "");
}

TEST(PrintAt, EmptyTextDrawsNothing) {
  Machine m;
  Scribble(m);
  const Planes before = m.display.planes;
  PrintAt(m, "", 1, 1, 15, 1);
  PrintAtPixel(m, "", 0, 0, 15, 1);
  EXPECT_EQ(FirstDifference(m.display.planes, before), "");
}

}  // namespace
