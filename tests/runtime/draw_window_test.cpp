/*
 * Checks DrawWindow by reading its result back from the pixels of PageMain. Each test builds its
 * own Machine, often painted one colour so that untouched cells can be recognised, and compares
 * text cells with font glyphs through CellIs. The rows and columns passed in bound the inside of
 * the window; the frame lies one cell further out. For the growing window, StepRecorder acts as
 * the Machine's host and measures the window at each wait.
 */
#include "runtime/draw_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/font.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace {

constexpr int Fg = 15, Bg = 1;

// Whether the text cell shows `code` in these colours on PageMain.
bool CellIs(const Machine& m, int row, int col, int code, int fg, int bg) {
  // Rows and columns count from 1, so cell (4, 16) starts at pixel (120, 24). With fg equal to bg
  // the glyph does not matter, which is how ' ' in 6 on 6 tests for a cell still in Paint's
  // colour.
  const auto glyph = FontGlyph(static_cast<uint8_t>(code));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int want = (glyph[y] >> (7 - x)) & 1 ? fg : bg;
      if (GetPixel(m.display, PageMain, 8 * (col - 1) + x, 8 * (row - 1) + y) != want) return false;
    }
  return true;
}

void Paint(Machine& m, int colour) {
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) SetPixel(m.display, PageMain, x, y, colour);
}

// The window of the title: rows 5-18, columns 17-57 inside a frame.
void TitleWindow(Machine& m, int style, int shadow, int shadowFg, int shadowBg, int titleColour,
                 std::string_view title, int explode = 0) {
  DrawWindow(m, 5, 17, 18, 57, style, Fg, Bg, explode, shadow, shadowFg, shadowBg, titleColour,
             title);
}

TEST(DrawWindow, FrameStylesPutTheirCharactersAroundTheRectangle) {
  struct Case {
    int style;
    int topLeft, line, topRight, side, bottomLeft, bottomRight;
  };
  // Styles outside 1 to 4 still draw a frame, made of spaces (32) in the window's colours, so the
  // painted 6 must be gone there too.
  const Case cases[] = {
      {0, 32, 32, 32, 32, 32, 32},       {1, 218, 196, 191, 179, 192, 217},
      {2, 201, 205, 187, 186, 200, 188}, {3, 214, 196, 183, 186, 211, 189},
      {4, 213, 205, 184, 179, 212, 190}, {5, 32, 32, 32, 32, 32, 32},
      {-1, 32, 32, 32, 32, 32, 32},      {1000, 32, 32, 32, 32, 32, 32},
  };
  for (const Case& c : cases) {
    Machine m;
    Paint(m, 6);
    TitleWindow(m, c.style, 0, 0, 0, 0, "");
    EXPECT_TRUE(CellIs(m, 4, 16, c.topLeft, Fg, Bg)) << "style " << c.style;
    EXPECT_TRUE(CellIs(m, 4, 58, c.topRight, Fg, Bg)) << "style " << c.style;
    EXPECT_TRUE(CellIs(m, 19, 16, c.bottomLeft, Fg, Bg)) << "style " << c.style;
    EXPECT_TRUE(CellIs(m, 19, 58, c.bottomRight, Fg, Bg)) << "style " << c.style;
    for (int col = 17; col <= 57; ++col) {
      EXPECT_TRUE(CellIs(m, 4, col, c.line, Fg, Bg)) << "style " << c.style << " col " << col;
      EXPECT_TRUE(CellIs(m, 19, col, c.line, Fg, Bg)) << "style " << c.style << " col " << col;
    }
    for (int row = 5; row <= 18; ++row) {
      EXPECT_TRUE(CellIs(m, row, 16, c.side, Fg, Bg)) << "style " << c.style << " row " << row;
      EXPECT_TRUE(CellIs(m, row, 58, c.side, Fg, Bg)) << "style " << c.style << " row " << row;
      for (int col = 17; col <= 57; ++col) ASSERT_TRUE(CellIs(m, row, col, ' ', Fg, Bg));
    }
    // Nothing outside the frame.
    for (int col = 15; col <= 59; ++col) {
      EXPECT_TRUE(CellIs(m, 3, col, ' ', 6, 6)) << "style " << c.style << " col " << col;
      EXPECT_TRUE(CellIs(m, 20, col, ' ', 6, 6)) << "style " << c.style << " col " << col;
    }
    EXPECT_TRUE(CellIs(m, 10, 15, ' ', 6, 6)) << "style " << c.style;
    EXPECT_TRUE(CellIs(m, 10, 59, ' ', 6, 6)) << "style " << c.style;
  }
}

TEST(DrawWindow, ShadowLiesTwoColumnsLeftAndOneRowBelow) {
  struct Case {
    int shadow, shadowFg, shadowBg;
    int code, fg, bg;
  };
  // Shadow codes 1 and 127 come out as character 176, while 128 and above are used as they are.
  // With -1 the character is 176 again, but in colour 0 on 0 whatever colours are passed.
  const Case cases[] = {
      {1, 0, 0, 176, 0, 0},     {1, 14, 4, 176, 14, 4}, {127, 14, 4, 176, 14, 4},
      {128, 14, 4, 128, 14, 4}, {219, 2, 3, 219, 2, 3}, {255, 14, 4, 255, 14, 4},
      {-1, 14, 4, 176, 0, 0},
  };
  for (const Case& c : cases) {
    Machine m;
    Paint(m, 6);
    TitleWindow(m, 1, c.shadow, c.shadowFg, c.shadowBg, 0, "");
    // The frame spans rows 4 to 19 and columns 16 to 58. Moved two columns left and one row down,
    // that is rows 5 to 20 and columns 14 to 56, of which columns 14 and 15 and row 20 stay
    // uncovered.
    for (int row = 5; row <= 19; ++row) {
      EXPECT_TRUE(CellIs(m, row, 14, c.code, c.fg, c.bg))
          << "shadow " << c.shadow << " row " << row;
      EXPECT_TRUE(CellIs(m, row, 15, c.code, c.fg, c.bg))
          << "shadow " << c.shadow << " row " << row;
      EXPECT_TRUE(CellIs(m, row, 13, ' ', 6, 6)) << "shadow " << c.shadow << " row " << row;
    }
    for (int col = 14; col <= 56; ++col)
      EXPECT_TRUE(CellIs(m, 20, col, c.code, c.fg, c.bg))
          << "shadow " << c.shadow << " col " << col;
    EXPECT_TRUE(CellIs(m, 20, 57, ' ', 6, 6)) << "shadow " << c.shadow;
    EXPECT_TRUE(CellIs(m, 21, 14, ' ', 6, 6)) << "shadow " << c.shadow;
    EXPECT_TRUE(CellIs(m, 4, 14, ' ', 6, 6)) << "shadow " << c.shadow;
    EXPECT_TRUE(CellIs(m, 4, 15, ' ', 6, 6)) << "shadow " << c.shadow;
    // The frame keeps its place: the shadow does not cover it.
    EXPECT_TRUE(CellIs(m, 19, 16, 192, Fg, Bg)) << "shadow " << c.shadow;
  }
}

TEST(DrawWindow, TitleColours) {
  struct Case {
    int titleColour;
    int fg, bg;  // of the title's letters; the brackets keep the window's colours
  };
  // The low four bits give the letter colour. Above 32, bits 4 to 6 give the background: 0x4E is
  // 14 on 4, and 0xCE also gives 4 as bit 7 is dropped. From 0 to 32 the window's background
  // stays, and -1 keeps both colours.
  const Case cases[] = {
      {-1, Fg, Bg}, {0, 0, Bg}, {14, 14, Bg},  {20, 4, Bg},
      {32, 0, Bg},  {33, 1, 2}, {0x4E, 14, 4}, {0xCE, 14, 4},
  };
  for (const Case& c : cases) {
    Machine m;
    TitleWindow(m, 1, 0, 0, 0, c.titleColour, "HI");
    EXPECT_TRUE(CellIs(m, 4, 16, 218, Fg, Bg)) << c.titleColour;
    EXPECT_TRUE(CellIs(m, 4, 17, '[', Fg, Bg)) << c.titleColour;
    EXPECT_TRUE(CellIs(m, 4, 18, 'H', c.fg, c.bg)) << c.titleColour;
    EXPECT_TRUE(CellIs(m, 4, 19, 'I', c.fg, c.bg)) << c.titleColour;
    EXPECT_TRUE(CellIs(m, 4, 20, ']', Fg, Bg)) << c.titleColour;
    EXPECT_TRUE(CellIs(m, 4, 21, 196, Fg, Bg)) << c.titleColour;
  }
}

TEST(DrawWindow, TitleThatDoesNotFitIsLeftOut) {
  // Columns 10-15: a top line of 8 characters has room for a title of 3.
  struct Case {
    std::string title;
    bool shown;
  };
  // The title shares the 8 cells with two corners and two brackets. ABC leaves one line character
  // over; ABCD would fill the row exactly and is still left out.
  const Case cases[] = {{"ABC", true}, {"ABCD", false}, {"", false}};
  for (const Case& c : cases) {
    Machine m;
    DrawWindow(m, 5, 10, 6, 15, 2, Fg, Bg, 0, 0, 0, 0, 14, c.title);
    EXPECT_TRUE(CellIs(m, 4, 9, 201, Fg, Bg)) << c.title;
    EXPECT_TRUE(CellIs(m, 4, 16, 187, Fg, Bg)) << c.title;
    if (c.shown) {
      EXPECT_TRUE(CellIs(m, 4, 10, '[', Fg, Bg));
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(CellIs(m, 4, 11 + k, c.title[k], 14, Bg));
      EXPECT_TRUE(CellIs(m, 4, 14, ']', Fg, Bg));
      EXPECT_TRUE(CellIs(m, 4, 15, 205, Fg, Bg));
    } else {
      for (int col = 10; col <= 15; ++col) EXPECT_TRUE(CellIs(m, 4, col, 205, Fg, Bg)) << c.title;
    }
  }
}

TEST(DrawWindow, FullScreenFrameFallsOffTheGrid) {
  Machine m;
  Paint(m, 6);
  DrawWindow(m, 1, 1, 24, 79, 1, 9, 0, 0, 0, 0, 0, 0, "");
  EXPECT_TRUE(CellIs(m, 1, 1, ' ', 9, 0));  // inside; the corner would be at row 0, column 0
  EXPECT_TRUE(CellIs(m, 1, 79, ' ', 9, 0));
  EXPECT_TRUE(CellIs(m, 1, 80, 179, 9, 0));  // right side; its top corner is off the grid
  EXPECT_TRUE(CellIs(m, 25, 1, 196, 9, 0));  // bottom line; its left corner is off the grid
  EXPECT_TRUE(CellIs(m, 25, 80, 217, 9, 0));
}

// Records the window's extent (frame included, in text cells, clipped to the grid) each time
// the program waits: the explode waits after drawing every step.
struct CellRect {
  int top, left, bottom, right;
  bool operator==(const CellRect&) const = default;
};

class StepRecorder : public Host {
 public:
  explicit StepRecorder(int windowBg) : windowBg_(windowBg) {}
  std::vector<CellRect> steps;
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    // An inside-out start, so that the first matching cell sets all four bounds. Equal rectangles
    // in a row are recorded once, so repeated waits without a change add no step.
    CellRect r{99, 99, 0, 0};
    for (int row = 1; row <= TextRows; ++row)
      for (int col = 1; col <= TextColumns; ++col)
        if (HasWindowColour(m, row, col))
          r = {std::min(r.top, row), std::min(r.left, col), std::max(r.bottom, row),
               std::max(r.right, col)};
    if (steps.empty() || !(steps.back() == r)) steps.push_back(r);
    return until;
  }

 private:
  // One background pixel is enough, because a cell of the frame mixes both window colours. No
  // pixel outside the window may have this colour, or the extent comes out too large.
  bool HasWindowColour(const Machine& m, int row, int col) const {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (GetPixel(m.display, PageMain, 8 * (col - 1) + x, 8 * (row - 1) + y) == windowBg_)
          return true;
    return false;
  }
  int windowBg_;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CellRect; it makes failed comparisons readable.
void PrintTo(const CellRect& r, std::ostream* os) {
  *os << "rows " << r.top << "-" << r.bottom << " cols " << r.left << "-" << r.right;
}

TEST(DrawWindow, ExplodeGrowsTheTitleWindowFromItsCentre) {
  Machine m;
  StepRecorder recorder(Bg);
  m.host = &recorder;
  TitleWindow(m, 1, 0, 0, 0, 0, "", 1);
  // Inside the frame: rows 11-12 and columns 34-40 first, then 3 columns and 1 row a side.
  const std::vector<CellRect> want = {
      {10, 33, 13, 41}, {9, 30, 14, 44}, {8, 27, 15, 47}, {7, 24, 16, 50},
      {6, 21, 17, 53},  {5, 18, 18, 56}, {4, 16, 19, 58},
  };
  // The rectangles include the frame. Step 6 has columns 19 to 55 inside, and 3 more a side would
  // be 16 to 58, so the last step is cut to the target 17 to 57, with its frame at 16 and 58.
  EXPECT_EQ(recorder.steps, want);
}

TEST(DrawWindow, ExplodeOfTheFullScreen) {
  Machine m;
  StepRecorder recorder(1);
  m.host = &recorder;
  const uint64_t start = m.clock.now;
  DrawWindow(m, 1, 1, 24, 79, 1, 9, 1, 1, 0, 0, 0, 0, "");
  const auto& steps = recorder.steps;
  ASSERT_EQ(steps.size(), 13u);
  EXPECT_EQ(steps[0], (CellRect{11, 36, 14, 44}));  // rows 12-13, columns 37-43 inside
  for (size_t k = 1; k < steps.size(); ++k) {
    // Step numbers count from 1. The bottom goes from 14 to 25 in 11 moves, so the rows are full
    // at step 12, when the right edge is at 44 + 33 = 77; the columns need one step more.
    const bool rowsFull = k + 1 >= 12, last = k + 1 == 13;
    EXPECT_EQ(steps[k].bottom, rowsFull ? 25 : steps[k - 1].bottom + 1) << "step " << k + 1;
    EXPECT_EQ(steps[k].top, std::max(1, steps[k - 1].top - 1)) << "step " << k + 1;
    EXPECT_EQ(steps[k].right, last ? 80 : steps[k - 1].right + 3) << "step " << k + 1;
    EXPECT_EQ(steps[k].left, last ? 1 : steps[k - 1].left - 3) << "step " << k + 1;
  }
  EXPECT_EQ(steps[11].bottom, 25);
  EXPECT_LT(steps[11].right, 80);
  // Drawing took the original about a third of a second; the player sees the window grow.
  const double seconds = static_cast<double>(m.clock.now - start) / PitHz;
  EXPECT_GT(seconds, 0.30);
  EXPECT_LT(seconds, 0.37);
}

TEST(DrawWindow, ExplodeEndsWithTheFinishedWindow) {
  Machine still, grown;
  Paint(still, 6);
  Paint(grown, 6);
  TitleWindow(still, 3, 200, 12, 5, 0x2E, "DELVE");
  TitleWindow(grown, 3, 200, 12, 5, 0x2E, "DELVE", 2);
  // Compares the whole plane memory, so remains of a smaller step would show anywhere.
  EXPECT_TRUE(still.display.planes == grown.display.planes);
  EXPECT_EQ(still.clock.now, 0u);  // drawing at once costs no time
  EXPECT_GT(grown.clock.now, 0u);
}

TEST(DrawWindow, InsideOutRectangleIsDrawnOnceAndReturns) {
  Machine m;
  DrawWindow(m, 10, 40, 5, 30, 1, Fg, Bg, 1, 1, 0, 0, 0, "");
  // A window whose bottom and right lie before its top and left has nothing to grow into. The time
  // limit catches a loop that keeps stepping towards them.
  EXPECT_LT(m.clock.now, PitHz / 10);
  Machine flat;
  DrawWindow(flat, 10, 40, 5, 30, 1, Fg, Bg, 0, 1, 0, 0, 0, "");
  // The top left corner goes to row 10 - 1, column 40 - 1 as usual, and the right one follows
  // directly at column 40, not at 30 + 1.
  EXPECT_TRUE(CellIs(flat, 9, 39, 218, Fg, Bg));  // corners meet: an empty middle
  EXPECT_TRUE(CellIs(flat, 9, 40, 191, Fg, Bg));
}

}  // namespace
