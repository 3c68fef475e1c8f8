#pragma once
// Parts of the screen read back and compared, for the tests of the boxes and screens.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/font.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/text.h"

// A rectangle of pixels, corners included.
struct Area {
  int x1, y1, x2, y2;
  int Width() const { return x2 - x1 + 1; }
};

constexpr Area WholeScreen{0, 0, ScreenWidth - 1, ScreenHeight - 1};
// The message box over Board columns 7 to 14 and rows 6 to 7, as the player sees it.
constexpr Area DialogBoxArea{194, 80, 433, 107};

// The colours of an area, row by row.
using Pixels = std::vector<uint8_t>;

inline Pixels PixelsOf(const Display& d, const Area& a, int32_t page = PageMain) {
  Pixels p;
  p.reserve(static_cast<size_t>(a.Width() * (a.y2 - a.y1 + 1)));
  for (int y = a.y1; y <= a.y2; ++y)
    for (int x = a.x1; x <= a.x2; ++x) p.push_back(static_cast<uint8_t>(GetPixel(d, page, x, y)));
  return p;
}

// One pixel of a reading of the WholeScreen.
inline int PixelAt(const Pixels& whole, int x, int y) {
  return whole[static_cast<size_t>(y * ScreenWidth + x)];
}

// Where two readings of `a` part, for a failure message; "same" when they do not.
inline std::string FirstDifference(const Pixels& got, const Pixels& want, const Area& a) {
  for (size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (got[i] != want[i])
      return "differs first at " + std::to_string(a.x1 + static_cast<int>(i) % a.Width()) + "," +
             std::to_string(a.y1 + static_cast<int>(i) / a.Width()) + ": " +
             std::to_string(got[i]) + " against " + std::to_string(want[i]);
  return got.size() == want.size() ? "same" : "sizes differ";
}

// A line of text in a box, at a pixel position.
struct BoxLine {
  std::string text;
  int x, y, fg, bg;
};

// The message box as it should look, drawn on a blank machine: filled in `fill`, edged in 14,
// with its lines.
inline Pixels DrawnDialogBox(int fill, const std::vector<BoxLine>& lines) {
  const Area& a = DialogBoxArea;
  auto m = std::make_unique<Machine>();
  GraphicsScreen(*m);
  FillBox(*m, a.x1, a.y1, a.x2, a.y2, fill);
  DrawBox(*m, a.x1, a.y1, a.x2, a.y2, 14);
  for (const BoxLine& l : lines) PrintAtPixel(*m, l.text, l.x, l.y, l.fg, l.bg);
  return PixelsOf(m->display, a);
}

// The characters shown from pixel (x, y) of PageMain in the given colours; 0x7f where a cell
// shows no character in them.
inline std::string TextAtPixel(const Display& d, int x, int y, size_t length, int fg, int bg) {
  std::string text;
  for (size_t k = 0; k < length; ++k) {
    const int left = x + 8 * static_cast<int>(k);
    char found = 0x7f;
    for (int code = 32; code < 127 && found == 0x7f; ++code) {
      const auto glyph = FontGlyph(static_cast<uint8_t>(code));
      bool same = true;
      for (int row = 0; row < 8 && same; ++row)
        for (int bit = 0; bit < 8 && same; ++bit)
          same = GetPixel(d, PageMain, left + bit, y + row) ==
                 (((glyph[row] >> (7 - bit)) & 1) ? fg : bg);
      if (same) found = static_cast<char>(code);
    }
    text += found;
  }
  return text;
}

// The same at a text row and column, counted from 1.
inline std::string TextAt(const Display& d, int row, int col, size_t length, int fg, int bg) {
  return TextAtPixel(d, 8 * (col - 1), 8 * (row - 1), length, fg, bg);
}
