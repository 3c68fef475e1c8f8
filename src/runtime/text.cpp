#include "runtime/text.h"

#include <algorithm>
#include <cstdint>

#include "pc/font.h"
#include "pc/machine.h"

namespace {

constexpr int GlyphSize = 8;
constexpr int LastCellX = ScreenWidth - GlyphSize;
constexpr int LastCellY = ScreenHeight - GlyphSize;

// Paints one 8 x 8 cell with its top-left pixel at (x, y), a byte (or two, when x is not a
// multiple of 8) per plane and pixel row; bits outside the cell keep their colours.
void DrawGlyph(Display& d, uint8_t code, int x, int y, int fg, int bg) {
  const auto glyph = FontGlyph(code);
  const int shift = x % GlyphSize;
  const uint16_t mask = static_cast<uint16_t>(0xFF00 >> shift);
  for (int row = 0; row < GlyphSize; ++row) {
    const uint32_t first = PlaneAddress(d.drawPage, x, y + row);
    const uint32_t second = (first + 1) & (PlaneBytes - 1);
    const uint8_t shape = glyph[row];
    for (int plane = 0; plane < 4; ++plane) {
      const uint8_t ink = ((fg >> plane) & 1) ? shape : 0;
      const uint8_t paper = ((bg >> plane) & 1) ? static_cast<uint8_t>(~shape) : 0;
      const uint16_t bits = static_cast<uint16_t>((ink | paper) << 8 >> shift);
      auto& bytes = d.planes[plane];
      const uint16_t old = static_cast<uint16_t>(bytes[first] << 8 | bytes[second]);
      const uint16_t merged = static_cast<uint16_t>((old & ~mask) | (bits & mask));
      bytes[first] = static_cast<uint8_t>(merged >> 8);
      if (shift != 0) bytes[second] = static_cast<uint8_t>(merged);
    }
  }
}

}  // namespace

void PrintAt(Machine& m, std::string_view text, int row, int col, int fg, int bg) {
  if (row < 1 || row > TextRows) return;
  ++m.display.changes;
  // Characters left of column 1 or right of column 80 are skipped, the rest drawn.
  const int64_t first = std::max<int64_t>(0, 1 - static_cast<int64_t>(col));
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(text.size()),
                                         static_cast<int64_t>(TextColumns) + 1 - col);
  for (int64_t k = first; k < last; ++k) {
    const int x = static_cast<int>((col + k - 1) * GlyphSize);
    DrawGlyph(m.display, static_cast<uint8_t>(text[k]), x, (row - 1) * GlyphSize, fg & 15, bg & 15);
  }
}

void PrintAtPixel(Machine& m, std::string_view text, int x, int y, int fg, int bg) {
  if (y < 0 || y > LastCellY) return;
  ++m.display.changes;
  // A character is drawn only when its whole cell lies on the screen.
  const int64_t x0 = x;
  const int64_t first = x0 >= 0 ? 0 : (-x0 + GlyphSize - 1) / GlyphSize;
  const int64_t last = x0 > LastCellX ? 0
                                      : std::min<int64_t>(static_cast<int64_t>(text.size()),
                                                          (LastCellX - x0) / GlyphSize + 1);
  for (int64_t k = first; k < last; ++k)
    DrawGlyph(m.display, static_cast<uint8_t>(text[k]), static_cast<int>(x0 + k * GlyphSize), y,
              fg & 15, bg & 15);
}
