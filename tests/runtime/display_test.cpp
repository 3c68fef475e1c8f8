/*
 * Checks the drawing, image and page calls pixel by pixel on a Machine that SetUp puts in graphics
 * mode. Many tests prepare a screen with Scribble, take a Snapshot, make the call, then compare
 * each pixel with a colour worked out separately, from coordinates, the earlier Snapshot or
 * ReferenceFill. OutsideIs watches plane memory beyond the page. The Machine is new for each test,
 * but cases looping inside one test share it, so they redraw or clear the screen where they must
 * start afresh.
 */
#include "pc/display.h"
#include "runtime/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/stop.h"

namespace {

using Screen = std::vector<uint8_t>;  // 640 x 200 colour numbers of PageMain

Screen Snapshot(const Machine& m) {
  Screen s(ScreenWidth * ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      s[y * ScreenWidth + x] = GetPixel(m.display, PageMain, x, y);
  return s;
}

// A screen where neighbouring pixels differ, so that a stray write shows.
void Scribble(Machine& m, uint32_t seed) {
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      // A linear congruential step; unsigned arithmetic wraps by definition, so a given seed
      // yields the same screen each time. Bits 16 to 19 give the colour because the low bits of
      // such a generator repeat quickly: the lowest one just alternates.
      seed = seed * 1103515245u + 12345u;
      SetPixel(m.display, PageMain, x, y, static_cast<int>((seed >> 16) & 15));
    }
}

// Whether the bytes of every plane outside [from, to) are all `value`.
bool OutsideIs(const Machine& m, int from, int to, uint8_t value) {
  // The range is half open, so from 0 to 0 leaves nothing out and checks all of plane memory,
  // while 0 to PageBytes exempts just PageMain.
  for (const auto& plane : m.display.planes)
    for (int i = 0; i < PlaneBytes; ++i)
      if ((i < from || i >= to) && plane[i] != value) return false;
  return true;
}

// Passes when the call throws ProgramExit with this message and a nonzero status. Failures
// recorded here do not end the test, so the remaining cases of a table still run.
void ExpectIllegal(const std::function<void()>& call, const std::string& what) {
  try {
    call();
    ADD_FAILURE() << what << ": no error";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.message, "Illegal function call") << what;
    EXPECT_NE(end.status, 0) << what;
  }
}

class DisplayTest : public ::testing::Test {
 protected:
  // Leaves all planes zero and PageMain as both draw and shown page. Tests that expect 0 in
  // untouched pixels or memory rely on that start.
  void SetUp() override { GraphicsScreen(m); }
  Machine m;
};

TEST_F(DisplayTest, GraphicsScreenClearsAllMemoryAndShowsMainPage) {
  // Dirty every byte and both page settings first, since SetUp has already called GraphicsScreen
  // and a second call that did nothing would otherwise pass.
  for (auto& plane : m.display.planes) plane.fill(0xA5);
  m.display.drawPage = m.display.shownPage = PageAux;
  GraphicsScreen(m);
  EXPECT_TRUE(m.display.graphicsMode);
  EXPECT_EQ(m.display.drawPage, PageMain);
  EXPECT_EQ(m.display.shownPage, PageMain);
  EXPECT_TRUE(OutsideIs(m, 0, 0, 0x00));
}

TEST_F(DisplayTest, ClearScreenClearsOnlyMainPage) {
  for (auto& plane : m.display.planes) plane.fill(0xFF);
  ClearScreen(m);
  EXPECT_TRUE(OutsideIs(m, 0, PageBytes, 0xFF));
  for (int y : {0, 199})
    for (int x : {0, 639}) EXPECT_EQ(ReadPixel(m, x, y), 0);
}

TEST_F(DisplayTest, FillBoxDrawsExactlyTheRectangleWithCornersInEitherOrder) {
  // The last four numbers are the same box sorted and clipped, both ends inclusive. For
  // (3,2)-(12,5) that is 10 x 4 pixels: the last five of byte 0 and the first five of byte 1 in
  // each row.
  struct Case {
    int x1, y1, x2, y2;
    int left, top, right, bottom;  // what must be painted
  } cases[] = {
      {3, 2, 12, 5, 3, 2, 12, 5},                // within two bytes, unaligned both ends
      {12, 5, 3, 2, 3, 2, 12, 5},                // corners swapped
      {3, 5, 12, 2, 3, 2, 12, 5},                // one pair swapped
      {8, 0, 15, 0, 8, 0, 15, 0},                // one whole byte, one row
      {5, 7, 5, 7, 5, 7, 5, 7},                  // one pixel
      {1, 1, 638, 198, 1, 1, 638, 198},          // spans many whole bytes
      {-5, -3, 3, 2, 0, 0, 3, 2},                // clipped at the top left
      {630, 190, 700, 260, 630, 190, 639, 199},  // clipped at the bottom right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "FillBox(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    Scribble(m, 7);
    Screen before = Snapshot(m);
    FillBox(m, c.x1, c.y1, c.x2, c.y2, 9);
    Screen after = Snapshot(m);
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x) {
        const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        const int want = inside ? 9 : before[y * ScreenWidth + x];
        ASSERT_EQ(after[y * ScreenWidth + x], want) << "pixel " << x << "," << y;
      }
  }
}

TEST_F(DisplayTest, OffScreenDrawingTouchesNoMemoryOutsideThePage) {
  FillBox(m, -100, -100, 800, 400, 15);
  DrawBox(m, -10, -10, 700, 300, 15);
  FillBox(m, 640, 0, 700, 10, 15);  // wholly off the screen: nothing
  FloodFill(m, -1, 5, 15, 3);
  FloodFill(m, 5, 200, 15, 3);
  EXPECT_TRUE(OutsideIs(m, 0, PageBytes, 0x00));
  EXPECT_EQ(ReadPixel(m, 0, 0), 15);
  EXPECT_EQ(ReadPixel(m, 639, 199), 15);
}

TEST_F(DisplayTest, DrawBoxDrawsTheOutlineOnly) {
  Scribble(m, 3);
  Screen before = Snapshot(m);
  DrawBox(m, 613, 178, 13, 9, 15);
  Screen after = Snapshot(m);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      const bool inRect = x >= 13 && x <= 613 && y >= 9 && y <= 178;
      const bool onEdge = inRect && (x == 13 || x == 613 || y == 9 || y == 178);
      ASSERT_EQ(after[y * ScreenWidth + x], onEdge ? 15 : before[y * ScreenWidth + x])
          << "pixel " << x << "," << y;
    }
}

TEST_F(DisplayTest, DrawBoxPartlyOffScreenDrawsTheVisibleEdges) {
  // Clipping has to drop an edge that is off the screen and not move it to the border: pulling x =
  // -5 to 0 would draw a false left edge through (0, 50).
  DrawBox(m, -5, 10, 20, 250, 4);
  EXPECT_EQ(ReadPixel(m, 0, 10), 4);    // top edge, clipped on the left
  EXPECT_EQ(ReadPixel(m, 20, 10), 4);   // top right corner
  EXPECT_EQ(ReadPixel(m, 20, 199), 4);  // right edge down to the screen bottom
  EXPECT_EQ(ReadPixel(m, 0, 50), 0);    // the left edge lies off the screen
  EXPECT_EQ(ReadPixel(m, 10, 50), 0);   // inside
}

TEST_F(DisplayTest, ReadPixelGivesEachColourAndZeroOffScreen) {
  for (int colour = 0; colour < 16; ++colour) {
    // Spreads the colours over rows and bit positions: colour 3 goes to x = 37 * 3 + 3 = 114, the
    // third pixel of byte 14, in row 3. The largest x is 562, still on the screen.
    const int x = 37 * colour + colour % 8;
    FillBox(m, x, colour, x, colour, colour);
    EXPECT_EQ(ReadPixel(m, x, colour), colour) << "colour " << colour;
  }
  FillBox(m, 0, 0, 639, 199, 15);
  struct Case {
    int x, y;
  } offScreen[] = {{-1, 0}, {0, -1}, {640, 0}, {0, 200}, {-30, -14}, {100000, 5}};
  for (const Case& c : offScreen) EXPECT_EQ(ReadPixel(m, c.x, c.y), 0) << c.x << "," << c.y;
}

TEST_F(DisplayTest, ReadPixelReadsMainPageWhateverThePages) {
  FillBox(m, 10, 10, 10, 10, 6);
  // Pixel (10, 10) lies in byte 80 * 10 + 1. Setting that byte in plane 0 of PageAux gives its
  // pixels 8 to 15 colour 1, so reading the wrong page would return 1, not 6.
  m.display.planes[0][PageAux + 80 * 10 + 1] = 0xFF;
  SetDrawPage(m, PageAux);
  m.display.shownPage = PageAux;
  EXPECT_EQ(ReadPixel(m, 10, 10), 6);
}

// Reference fill: the 4-connected region of non-border pixels around the seed.
Screen ReferenceFill(Screen s, int x, int y, int paint, int border) {
  if (s[y * ScreenWidth + x] == border) return s;
  // Visited pixels are tracked apart from their colour, since the paint colour may already occur
  // in the region and must not be taken for a pixel already done.
  std::vector<bool> seen(s.size());
  std::queue<std::pair<int, int>> todo;
  todo.emplace(x, y);
  seen[y * ScreenWidth + x] = true;
  while (!todo.empty()) {
    auto [px, py] = todo.front();
    todo.pop();
    s[py * ScreenWidth + px] = static_cast<uint8_t>(paint);
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& st : steps) {
      const int nx = px + st[0], ny = py + st[1];
      if (nx < 0 || ny < 0 || nx >= ScreenWidth || ny >= ScreenHeight) continue;
      const int i = ny * ScreenWidth + nx;
      if (seen[i] || s[i] == border) continue;
      // Marked when queued, not when taken out, so that a pixel reached from two neighbours enters
      // the queue once.
      seen[i] = true;
      todo.emplace(nx, ny);
    }
  }
  return s;
}

TEST_F(DisplayTest, FloodFillAroundAnOutlineStopsAtItAndTheScreenEdge) {
  FillBox(m, 20, 20, 30, 30, 3);  // something inside to keep
  DrawBox(m, 13, 9, 614, 178, 15);
  FillBox(m, 300, 185, 310, 190, 1);  // something outside to paint over
  // Seeded outside the frame with paint 7 and border 15: only 15 stops it, so the box of colour 1
  // below the frame is painted over.
  FloodFill(m, 1, 1, 7, 15);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      const bool frame = (x == 13 || x == 614) && y >= 9 && y <= 178;
      const bool frameRow = (y == 9 || y == 178) && x >= 13 && x <= 614;
      const bool inside = x > 13 && x < 614 && y > 9 && y < 178;
      const int want = frame || frameRow ? 15
                       : inside          ? (x >= 20 && x <= 30 && y >= 20 && y <= 30 ? 3 : 0)
                                         : 7;
      ASSERT_EQ(ReadPixel(m, x, y), want) << "pixel " << x << "," << y;
    }
}

TEST_F(DisplayTest, FloodFillInsideOnAndOffAnOutline) {
  struct Case {
    const char* name;
    int x, y;
  } cases[] = {{"inside", 50, 50}, {"on the outline", 40, 40}, {"outside", 5, 5}};
  for (const Case& c : cases) {
    GraphicsScreen(m);
    DrawBox(m, 40, 40, 90, 70, 15);
    Screen want = ReferenceFill(Snapshot(m), c.x, c.y, 12, 15);
    FloodFill(m, c.x, c.y, 12, 15);
    EXPECT_EQ(Snapshot(m), want) << c.name;
  }
  GraphicsScreen(m);
  DrawBox(m, 40, 40, 90, 70, 15);
  Screen before = Snapshot(m);
  FloodFill(m, 40, 40, 12, 15);
  EXPECT_EQ(Snapshot(m), before) << "a seed on the border fills nothing";
}

TEST_F(DisplayTest, FloodFillMatchesReferenceOnAMaze) {
  // Nested, interlocking outlines with gaps make runs that need seeds above and below; the paint
  // colour also appears inside, which must neither stop nor loop the fill.
  Scribble(m, 11);
  // The boxes shrink from (10,5)-(600,195) for k = 0 to (263,82)-(413,129) for k = 11. Each gap is
  // 7 pixels of colour 9, starting 5 * k pixels from the left corner: x = 318 to 324 in the last
  // box.
  for (int k = 0; k < 12; ++k) {
    DrawBox(m, 10 + 23 * k, 5 + 7 * k, 600 - 17 * k, 195 - 6 * k, 0);
    FillBox(m, 10 + 23 * k + 5 * k, 5 + 7 * k, 16 + 28 * k, 5 + 7 * k, 9);  // gap in the top
  }
  struct Case {
    int x, y, paint, border;
  } cases[] = {{320, 100, 5, 0}, {0, 0, 5, 0}, {100, 120, 9, 0}, {3, 3, 0, 5}};
  // The screen is not reset between cases, so their order matters: pixels that earlier fills left
  // at 5 are border in the last case, which paints with the former border colour 0.
  for (const Case& c : cases) {
    Screen want = ReferenceFill(Snapshot(m), c.x, c.y, c.paint, c.border);
    FloodFill(m, c.x, c.y, c.paint, c.border);
    ASSERT_EQ(Snapshot(m), want) << "seed " << c.x << "," << c.y << " paint " << c.paint;
  }
}

TEST_F(DisplayTest, CaptureImageLayout) {
  // A 10 x 2 rectangle at x = 3: row 0 has colour 1 at its first pixel, 2 at the second,
  // 4 at the ninth, 8 at the tenth; row 1 is all colour 15.
  SetPixel(m.display, PageMain, 3, 4, 1);
  SetPixel(m.display, PageMain, 4, 4, 2);
  SetPixel(m.display, PageMain, 11, 4, 4);
  SetPixel(m.display, PageMain, 12, 4, 8);
  SetPixel(m.display, PageMain, 13, 4, 15);  // just right of the rectangle
  SetPixel(m.display, PageMain, 2, 4, 15);   // just left of it
  FillBox(m, 3, 5, 12, 5, 15);
  // The filler 0xEEEE marks words that must stay unwritten. The image needs 2 header words and 2
  // rows x 4 planes x 2 bytes = 8 words, so it occupies elements 3 to 12.
  ImageArray a(20, 0xEEEE);
  CaptureImage(m, 12, 5, 3, 4, a, 3);
  EXPECT_EQ(a[2], 0xEEEE) << "words before the element stay";
  EXPECT_EQ(a[3], 10);
  EXPECT_EQ(a[4], 2);
  // Bytes from element 3 on: 4 header bytes, then per row 2 bytes of each plane.
  std::vector<uint8_t> bytes;
  for (size_t w = 3; w < a.size(); ++w) {
    bytes.push_back(static_cast<uint8_t>(a[w]));
    bytes.push_back(static_cast<uint8_t>(a[w] >> 8));
  }
  const std::vector<uint8_t> rows(bytes.begin() + 4, bytes.begin() + 4 + 16);
  // The leftmost pixel is bit 7 of a byte. Colour 1 at the first pixel sets 0x80 in plane 0;
  // colour 4 at the ninth sets 0x80 in the second byte of plane 2. The six bits beyond the tenth
  // pixel stay zero, so the 15 at x = 13 must not leak in.
  const std::vector<uint8_t> want = {
      0x80, 0x00, 0x40, 0x00, 0x00, 0x80, 0x00, 0x40,  // row 0: planes 0, 1, 2, 3
      0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0,  // row 1
  };
  EXPECT_EQ(rows, want);
  EXPECT_EQ(a[3 + 2 + 8], 0xEEEE) << "nothing past the image is written";
}

TEST_F(DisplayTest, CaptureThenPutReproducesTheImageAndLeavesNeighbours) {
  struct Case {
    int srcX, srcY, w, h, dstX, dstY;
  } cases[] = {
      {152, 34, 30, 14, 14, 10},    // a cell sprite to an unaligned cell
      {153, 78, 30, 14, 584, 164},  // unaligned source, last cell
      {0, 0, 8, 3, 3, 100},        {5, 5, 1, 1, 639, 199},
      {1, 1, 9, 2, 7, 0},          {3, 7, 17, 5, 621, 195},  // ends at the right and bottom edge
      {0, 0, 640, 200, 0, 0},      {376, 34, 164, 123, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "w " << c.w << " h " << c.h << " from " << c.srcX << ","
                                      << c.srcY << " to " << c.dstX << "," << c.dstY);
    Scribble(m, 5);
    Screen source = Snapshot(m);
    // Two header words, then for each row four planes of (w + 7) / 8 bytes, which is 2 * ((w + 7)
    // / 8) words. For 30 x 14 that makes 2 + 2 * 14 * 4 = 114 words, with no room to spare.
    ImageArray a(2 + 2 * c.h * ((c.w + 7) / 8));
    CaptureImage(m, c.srcX, c.srcY, c.srcX + c.w - 1, c.srcY + c.h - 1, a, 0);
    Scribble(m, 99);
    Screen before = Snapshot(m);
    PutImage(m, c.dstX, c.dstY, a, 0, PutMode::Copy);
    Screen after = Snapshot(m);
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x) {
        const int dx = x - c.dstX, dy = y - c.dstY;
        const bool inside = dx >= 0 && dx < c.w && dy >= 0 && dy < c.h;
        const int want = inside ? source[(c.srcY + dy) * ScreenWidth + c.srcX + dx]
                                : before[y * ScreenWidth + x];
        ASSERT_EQ(after[y * ScreenWidth + x], want) << "pixel " << x << "," << y;
      }
  }
}

TEST_F(DisplayTest, XorCombinesColoursAndTwiceRestores) {
  FillBox(m, 0, 0, 29, 13, 6);
  FillBox(m, 0, 0, 0, 0, 11);
  ImageArray a(201);
  CaptureImage(m, 0, 0, 29, 13, a, 0);
  for (int x : {40, 43, 47, 48, 101}) {
    Scribble(m, static_cast<uint32_t>(x));
    Screen before = Snapshot(m);
    PutImage(m, x, 50, a, 0, PutMode::Xor);
    EXPECT_EQ(ReadPixel(m, x, 50), before[50 * ScreenWidth + x] ^ 11) << "x " << x;
    EXPECT_EQ(ReadPixel(m, x + 29, 63), before[63 * ScreenWidth + x + 29] ^ 6) << "x " << x;
    EXPECT_EQ(ReadPixel(m, x + 30, 63), before[63 * ScreenWidth + x + 30]) << "x " << x;
    EXPECT_EQ(ReadPixel(m, x - 1, 50), before[50 * ScreenWidth + x - 1]) << "x " << x;
    // A second XOR with the same image cancels the first: 5 ^ 11 = 14 and 14 ^ 11 = 5.
    PutImage(m, x, 50, a, 0, PutMode::Xor);
    EXPECT_EQ(Snapshot(m), before) << "x " << x;
  }
}

TEST_F(DisplayTest, IllegalRectanglesAndArraysStopTheProgram) {
  ImageArray sprite(201);
  // Gives the array a valid 30 x 14 header. The put cases below depend on it, and on the refused
  // captures leaving it alone: 611 + 29 = 640 is just past the last column because the width is
  // 30.
  CaptureImage(m, 0, 0, 29, 13, sprite, 0);
  ImageArray exact(114), tooSmall(113), tiny(1), empty;
  ImageArray zeroWidth(201, 0);
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"capture past the right edge", [&] { CaptureImage(m, 620, 0, 640, 5, sprite, 0); }},
      {"capture past the bottom", [&] { CaptureImage(m, 0, 190, 10, 200, sprite, 0); }},
      {"capture above the top", [&] { CaptureImage(m, 0, -1, 10, 5, sprite, 0); }},
      {"capture left of the screen", [&] { CaptureImage(m, -1, 0, 10, 5, sprite, 0); }},
      {"capture into too small an array", [&] { CaptureImage(m, 0, 0, 29, 13, tooSmall, 0); }},
      {"capture too far into the array", [&] { CaptureImage(m, 0, 0, 29, 13, exact, 1); }},
      {"capture at a negative element", [&] { CaptureImage(m, 0, 0, 1, 1, sprite, -1); }},
      {"capture past the array", [&] { CaptureImage(m, 0, 0, 1, 1, sprite, 201); }},
      {"put past the right edge", [&] { PutImage(m, 611, 0, sprite, 0, PutMode::Copy); }},
      {"put past the bottom", [&] { PutImage(m, 0, 187, sprite, 0, PutMode::Xor); }},
      {"put left of the screen", [&] { PutImage(m, -1, 0, sprite, 0, PutMode::Copy); }},
      {"put above the top", [&] { PutImage(m, 0, -1, sprite, 0, PutMode::Copy); }},
      {"put from an empty array", [&] { PutImage(m, 0, 0, empty, 0, PutMode::Copy); }},
      {"put from a header cut short", [&] { PutImage(m, 0, 0, tiny, 0, PutMode::Copy); }},
      {"put from a negative element", [&] { PutImage(m, 0, 0, sprite, -1, PutMode::Copy); }},
      {"put with rows missing",
       [&] {
         ImageArray cut(sprite.begin(), sprite.begin() + 113);
         PutImage(m, 0, 0, cut, 0, PutMode::Copy);
       }},
      {"put an image of width 0", [&] { PutImage(m, 0, 0, zeroWidth, 0, PutMode::Copy); }},
  };
  FillBox(m, 0, 0, 639, 199, 5);
  Screen before = Snapshot(m);
  for (const Case& c : cases) {
    ExpectIllegal(c.call, c.what);
    EXPECT_EQ(Snapshot(m), before) << c.what << " drew something";
  }
  // The other side of the limits: 114 words suffice, and 610 + 29 = 639 and 186 + 13 = 199 are
  // still on the screen. A check that is one too strict would throw here and fail the test.
  CaptureImage(m, 0, 0, 29, 13, exact, 0);         // exactly large enough
  PutImage(m, 610, 186, exact, 0, PutMode::Copy);  // ends on the last column and row
}

TEST_F(DisplayTest, DrawingWorksOnMainPageWhateverTheDrawPage) {
  SetDrawPage(m, PageAux);
  EXPECT_EQ(m.display.drawPage, PageAux);
  FillBox(m, 0, 0, 639, 199, 15);
  ImageArray a(201);
  CaptureImage(m, 0, 0, 29, 13, a, 0);
  // Screen and image are both 15 here, so XOR makes a box of 15 ^ 15 = 0 at x = 8 to 37, y = 0 to
  // 13. FloodFill then paints that hole with 2, bounded by the 15 around it and the top of the
  // screen.
  PutImage(m, 8, 0, a, 0, PutMode::Xor);
  FloodFill(m, 20, 5, 2, 15);
  EXPECT_EQ(ReadPixel(m, 8, 0), 2);
  EXPECT_EQ(ReadPixel(m, 37, 13), 2);
  EXPECT_EQ(ReadPixel(m, 38, 13), 15);
  EXPECT_TRUE(OutsideIs(m, 0, PageBytes, 0x00)) << "PageAux was drawn on";
}

// Records the shown page at every wait so that the moment of the switch can be seen.
struct WatchingHost : Host {
  struct Step {
    uint64_t from, until;
    int32_t shown;
  };
  std::vector<Step> steps;
  uint64_t RunUntil(Machine& machine, uint64_t until) override {
    // Noted before any time passes, so `from` is the moment the wait began and `shown` the page
    // during it. Returning `until` reports the whole wait as over at once.
    steps.push_back({machine.clock.now, until, machine.display.shownPage});
    return until;
  }
};

TEST_F(DisplayTest, ShowPageSwitchesAtTheEndOfARetraceAndTakesOneToTwoFrames) {
  // A retrace fills the first RetraceCycles of each frame. The starts cover both its ends, the
  // cycle after it and the last cycle of a frame.
  const uint64_t starts[] = {0,
                             1,
                             RetraceCycles - 1,
                             RetraceCycles,
                             FrameCycles - 1,
                             FrameCycles,
                             5 * FrameCycles + RetraceCycles + 7,
                             1000 * CyclesPerTick};
  for (uint64_t start : starts) {
    SCOPED_TRACE(::testing::Message() << "start " << start);
    WatchingHost host;
    m.host = &host;
    m.clock.now = start;
    m.display.shownPage = PageMain;
    ShowPage(m, PageAux);
    // The host is local to this pass of the loop and the Machine is not, so the pointer is dropped
    // before it dangles.
    m.host = nullptr;
    EXPECT_EQ(m.display.shownPage, PageAux);
    const uint64_t took = m.clock.now - start;
    // Together with the next two checks this fixes the end exactly: from start 0 it must be 2 *
    // FrameCycles, and from FrameCycles - 1 also 2 * FrameCycles, a wait of FrameCycles + 1.
    EXPECT_GT(took, FrameCycles);
    EXPECT_LE(took, 2 * FrameCycles);
    EXPECT_EQ(m.clock.now % FrameCycles, 0u) << "returns as a retrace begins";
    // The page was switched when a retrace had just ended.
    bool seen = false;
    // The first wait that sees PageAux has to begin at the end of a retrace later than `start`, so
    // a start exactly at RetraceCycles must wait for the next one.
    for (const auto& step : host.steps)
      if (step.shown == PageAux && !seen) {
        seen = true;
        EXPECT_EQ(step.from % FrameCycles, RetraceCycles);
        EXPECT_GT(step.from, start);
      }
    EXPECT_TRUE(seen);
  }
}

TEST_F(DisplayTest, TextScreenClearsTheTextBlackOnBlack) {
  m.display.text.chars.fill('x');
  m.display.text.attrs.fill(0x1F);
  TextScreen(m);
  EXPECT_FALSE(m.display.graphicsMode);
  for (size_t i = 0; i < m.display.text.chars.size(); ++i) {
    ASSERT_EQ(m.display.text.chars[i], ' ') << i;
    ASSERT_EQ(m.display.text.attrs[i], 0) << i;
  }
}

TEST_F(DisplayTest, RenderShownDecodesTheShownPage) {
  std::array<uint8_t, ScreenWidth * ScreenHeight> out{};
  Scribble(m, 21);
  RenderShown(m, out);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), Snapshot(m).begin()));

  // PageAux: pixel (9, 3) colour 5, everything else 0.
  m.display.planes[0][PageAux + 80 * 3 + 1] = 0x40;
  // Pixel 9 is the second pixel of byte 1, mask 0x40; set in planes 0 and 2 it gives colour 1 + 4
  // = 5.
  m.display.planes[2][PageAux + 80 * 3 + 1] = 0x40;
  m.display.shownPage = PageAux;
  RenderShown(m, out);
  for (int i = 0; i < ScreenWidth * ScreenHeight; ++i)
    ASSERT_EQ(out[i], i == 3 * ScreenWidth + 9 ? 5 : 0)
        << "pixel " << i % ScreenWidth << "," << i / ScreenWidth;
}

}  // namespace
