/*
 * Paints a framed text window, either in one go or as a series of growing frames. DrawWindow packs
 * its arguments into a Look and a Rect, then has DrawFrame paint the whole window at each size.
 * DrawFrame returns the number of visible cells it painted, which DrawWindow turns into emulated
 * time, so the explosion's pace depends on the window's size. The only state changed is in the
 * Machine.
 */
#include "runtime/draw_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "pc/clock.h"
#include "pc/machine.h"
#include "runtime/text.h"
#include "runtime/timer.h"

namespace {

struct FrameChars {
  char topLeft, line, topRight, side, bottomLeft, bottomRight;
};

// The explicit cast lets codes above 127 stand in a braced list even where char is signed.
constexpr char Cp(int code) { return static_cast<char>(code); }

// Styles 0-4: none (blanks), single, double, double sides, double top and bottom.
constexpr std::array<FrameChars, 5> FrameStyles{{
    {' ', ' ', ' ', ' ', ' ', ' '},
    {Cp(218), Cp(196), Cp(191), Cp(179), Cp(192), Cp(217)},
    {Cp(201), Cp(205), Cp(187), Cp(186), Cp(200), Cp(188)},
    {Cp(214), Cp(196), Cp(183), Cp(186), Cp(211), Cp(189)},
    {Cp(213), Cp(205), Cp(184), Cp(179), Cp(212), Cp(190)},
}};

constexpr int ShadeChar = 176;
// What drawing one character cell cost the original machine: about 30 microseconds.
constexpr uint64_t CellCostMicros = 30;

// The inside of the window, edges included; the frame lies one cell outside it.
struct Rect {
  int top, left, bottom, right;
  bool operator==(const Rect&) const = default;
};

// Borrows the frame table entry and the caller's title text, so it must not outlive the DrawWindow
// call.
struct Look {
  const FrameChars* frame;
  int fg, bg;
  int shadow, shadowFg, shadowBg;
  int titleColour;
  std::string_view title;
};

// Cells of a row of text that land on the 80 x 25 grid.
int64_t CellsOnGrid(int row, int col, size_t length) {
  if (row < 1 || row > TextRows) return 0;
  // Text of 6 cells at column -1 covers -1 to 4, so first is 1, last is 4 and 4 cells count.
  const int64_t first = std::max<int64_t>(col, 1);
  const int64_t last = std::min<int64_t>(col + static_cast<int64_t>(length) - 1, TextColumns);
  return std::max<int64_t>(0, last - first + 1);
}

// Draws the window once at rectangle r; returns how many cells were painted.
int64_t DrawFrame(Machine& m, const Rect& r, const Look& look) {
  int64_t cells = 0;
  auto print = [&](std::string_view text, int row, int col, int fg, int bg) {
    PrintAt(m, text, row, col, fg, bg);
    cells += CellsOnGrid(row, col, text.size());
  };
  // A negative width would become a huge size_t, hence the floor of 0.
  const size_t width = static_cast<size_t>(std::max(0, r.right - r.left + 1));
  const FrameChars& f = *look.frame;
  std::string topLine = f.topLeft + std::string(width, f.line) + f.topRight;
  const std::string middleLine = f.side + std::string(width, ' ') + f.side;
  const std::string bottomLine = f.bottomLeft + std::string(width, f.line) + f.bottomRight;

  // The title needs two brackets, two corners and at least one line character: a width of 10 takes
  // 7 letters at most. The replaced stretch has the same length, so the line keeps its width.
  const bool titled = !look.title.empty() && look.title.size() + 5 <= topLine.size();
  if (titled) topLine.replace(1, look.title.size() + 2, "[" + std::string(look.title) + "]");

  print(topLine, r.top - 1, r.left - 1, look.fg, look.bg);
  // Rows off the grid draw nothing, so only the visible ones are visited.
  for (int row = std::max(r.top, 0); row <= std::min(r.bottom, TextRows); ++row)
    print(middleLine, row, r.left - 1, look.fg, look.bg);
  print(bottomLine, r.bottom + 1, r.left - 1, look.fg, look.bg);

  // Repaints just the letters in their own colours, over the brackets' line; -1 leaves them in the
  // frame's.
  if (titled && look.titleColour != -1) {
    int titleFg = look.titleColour;
    int titleBg = look.bg;
    // For example 79 gives foreground 15 on background 4; the top bit is dropped.
    if (look.titleColour > 32) {  // an attribute byte
      titleFg = look.titleColour & 15;
      titleBg = (look.titleColour >> 4) & 7;
    }
    print(look.title, r.top - 1, r.left + 1, titleFg, titleBg);
  }

  if (look.shadow != 0) {
    // A value from 128 to 255 is itself the shade character; a negative one gives ShadeChar in
    // colour 0 on 0. The shadow falls to the lower left.
    const char shade = Cp(look.shadow >= 128 && look.shadow <= 255 ? look.shadow : ShadeChar);
    const int fg = look.shadow > 0 ? look.shadowFg : 0;
    const int bg = look.shadow > 0 ? look.shadowBg : 0;
    const std::string side(2, shade);
    for (int row = std::max(r.top, 0); row <= std::min(r.bottom + 1, TextRows); ++row)
      print(side, row, r.left - 3, fg, bg);
    print(std::string(width + 2, shade), r.bottom + 2, r.left - 3, fg, bg);
  }
  return cells;
}

}  // namespace

void DrawWindow(Machine& m, int top, int left, int bottom, int right, int frameStyle, int fg,
                int bg, int explode, int shadow, int shadowFg, int shadowBg, int titleColour,
                std::string_view title) {
  // An unknown style falls back to blanks, which also keeps the table index in range.
  if (frameStyle < 0 || frameStyle >= static_cast<int>(FrameStyles.size())) frameStyle = 0;
  const Look look{&FrameStyles[frameStyle], fg, bg, shadow, shadowFg, shadowBg, titleColour, title};
  const Rect target{top, left, bottom, right};
  if (explode <= 0) {
    DrawFrame(m, target, look);
    return;
  }

  const int h = (right - left + 1) / 2;
  const int v = (bottom - top + 1) / 2;
  // Columns 10 to 29 and rows 5 to 14 start as left 20, right 19, top 10, bottom 9: empty, but
  // grown before the first paint.
  Rect now{top + v, left + h, bottom - v, right - h};
  bool grew = true;
  // A rectangle given inside out cannot grow to its target; it is drawn once.
  while (grew) {
    const Rect before = now;
    // Sideways steps are 3 cells against 1 row, each clamped so that an edge never passes its
    // target.
    if (now.left > target.left) now.left = std::max(now.left - 3, target.left);
    if (now.right < target.right) now.right = std::min(now.right + 3, target.right);
    if (now.top > target.top) --now.top;
    if (now.bottom < target.bottom) ++now.bottom;
    grew = !(now == before);

    const int64_t cells = DrawFrame(m, now, look);
    // Multiplying first keeps the fraction: 100 cells cost 3579 cycles, where a rounded 35 a cell
    // would give 3500.
    const uint64_t drawCycles = static_cast<uint64_t>(cells) * PitHz * CellCostMicros / 1000000;
    Idle(m, m.clock.now + drawCycles, false);
    WaitBlanks(m, explode);
    if (now == target) break;
  }
}
