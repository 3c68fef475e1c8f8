#include "runtime/graphics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "pc/machine.h"
#include "pc/stop.h"
#include "runtime/textmode.h"

namespace {

bool OnScreen(int x, int y) { return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight; }

// Byte b of an ImageArray counted from `element`, stored as a PC stores words: low byte first.
uint8_t ImageByte(const ImageArray& a, size_t element, size_t b) {
  return static_cast<uint8_t>(a[element + b / 2] >> ((b & 1) * 8));
}

void SetImageByte(ImageArray& a, size_t element, size_t b, uint8_t v) {
  uint16_t& word = a[element + b / 2];
  if (b & 1)
    word = static_cast<uint16_t>((word & 0x00FF) | (v << 8));
  else
    word = static_cast<uint16_t>((word & 0xFF00) | v);
}

// A plane byte as its eight pixels' bits, one a byte, the leftmost pixel first in memory.
// Each byte holding 0 or 1, four planes' words are combined by shifts without carries.
const std::array<uint64_t, 256> PlaneBits = [] {
  std::array<uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    std::array<uint8_t, 8> pixels{};
    for (int i = 0; i < 8; ++i) pixels[i] = static_cast<uint8_t>(b >> (7 - i) & 1);
    std::memcpy(&table[b], pixels.data(), pixels.size());
  }
  return table;
}();

size_t ImageBytes(int w, int h) { return 4 + 4 * static_cast<size_t>(h) * ((w + 7) / 8); }

// Stops unless the array holds `bytes` bytes from `element` on.
void CheckArray(const ImageArray& a, int element, size_t bytes) {
  if (element < 0 || static_cast<size_t>(element) >= a.size()) IllegalFunctionCall();
  if ((a.size() - static_cast<size_t>(element)) * 2 < bytes) IllegalFunctionCall();
}

// Sets the pixels x1..x2 of one plane row starting at `row` (x1 <= x2, both on screen).
void FillSpan(uint8_t* row, int x1, int x2, bool set) {
  const int b1 = x1 / 8, b2 = x2 / 8;
  const uint8_t first = static_cast<uint8_t>(0xFF >> (x1 & 7));
  const uint8_t last = static_cast<uint8_t>(0xFF << (7 - (x2 & 7)));
  auto apply = [set](uint8_t& b, uint8_t mask) {
    b = set ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
  };
  if (b1 == b2) {
    apply(row[b1], first & last);
    return;
  }
  apply(row[b1], first);
  std::fill(row + b1 + 1, row + b2, set ? 0xFF : 0x00);
  apply(row[b2], last);
}

// Colour of a PageMain pixel; the caller keeps (x, y) on the screen.
int MainPixel(const Display& d, int x, int y) {
  const int at = BytesPerRow * y + x / 8;
  const int bit = 7 - (x & 7);
  return ((d.planes[0][at] >> bit) & 1) | (((d.planes[1][at] >> bit) & 1) << 1) |
         (((d.planes[2][at] >> bit) & 1) << 2) | (((d.planes[3][at] >> bit) & 1) << 3);
}

}  // namespace

void GraphicsScreen(Machine& m) {
  Display& d = m.display;
  ++d.changes;
  for (auto& plane : d.planes) plane.fill(0);
  d.graphicsMode = true;
  d.drawPage = PageMain;
  d.shownPage = PageMain;
}

void ClearScreen(Machine& m) {
  ++m.display.changes;
  for (auto& plane : m.display.planes) std::fill_n(plane.begin(), PageBytes, 0);
}

void FillBox(Machine& m, int x1, int y1, int x2, int y2, int colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Only what lies on the screen is drawn.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, ScreenWidth - 1);
  y2 = std::min(y2, ScreenHeight - 1);
  if (x1 > x2 || y1 > y2) return;
  ++m.display.changes;
  for (int p = 0; p < 4; ++p) {
    const bool set = (colour >> p) & 1;
    for (int y = y1; y <= y2; ++y)
      FillSpan(m.display.planes[p].data() + BytesPerRow * y, x1, x2, set);
  }
}

void DrawBox(Machine& m, int x1, int y1, int x2, int y2, int colour) {
  FillBox(m, x1, y1, x2, y1, colour);
  FillBox(m, x1, y2, x2, y2, colour);
  FillBox(m, x1, y1, x1, y2, colour);
  FillBox(m, x2, y1, x2, y2, colour);
}

void FloodFill(Machine& m, int x, int y, int paintColour, int borderColour) {
  Display& d = m.display;
  if (!OnScreen(x, y) || MainPixel(d, x, y) == borderColour) return;
  // Pixels already painted are remembered apart from their colour, so that a paint colour
  // that is not the border colour still ends the fill.
  std::vector<uint8_t> done(ScreenWidth * ScreenHeight, 0);
  auto open = [&](int px, int py) {
    return !done[py * ScreenWidth + px] && MainPixel(d, px, py) != borderColour;
  };
  std::vector<std::pair<int16_t, int16_t>> seeds;
  seeds.emplace_back(x, y);
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    if (!open(sx, sy)) continue;
    int left = sx, right = sx;
    while (left > 0 && open(left - 1, sy)) --left;
    while (right < ScreenWidth - 1 && open(right + 1, sy)) ++right;
    std::fill_n(done.begin() + sy * ScreenWidth + left, right - left + 1, 1);
    FillBox(m, left, sy, right, sy, paintColour);
    // One seed for each open run in the rows above and below.
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= ScreenHeight) continue;
      bool inRun = false;
      for (int nx = left; nx <= right; ++nx) {
        const bool o = open(nx, ny);
        if (o && !inRun) seeds.emplace_back(nx, ny);
        inRun = o;
      }
    }
  }
}

int ReadPixel(const Machine& m, int x, int y) {
  if (!OnScreen(x, y)) return 0;
  return MainPixel(m.display, x, y);
}

void CaptureImage(Machine& m, int x1, int y1, int x2, int y2, ImageArray& array, int element) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (!OnScreen(x1, y1) || !OnScreen(x2, y2)) IllegalFunctionCall();
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  const int rowBytes = (w + 7) / 8;
  CheckArray(array, element, ImageBytes(w, h));
  const size_t e = static_cast<size_t>(element);
  array[e] = static_cast<uint16_t>(w);
  array[e + 1] = static_cast<uint16_t>(h);

  const int shift = x1 & 7;
  const int firstByte = x1 / 8, lastByte = x2 / 8;
  // Bits past the width are left 0 so that equal pictures give equal arrays.
  const uint8_t tailMask = static_cast<uint8_t>(0xFF << ((8 - w % 8) % 8));
  size_t b = 4;
  for (int y = y1; y <= y2; ++y) {
    for (int p = 0; p < 4; ++p) {
      const uint8_t* row = m.display.planes[p].data() + BytesPerRow * y;
      for (int j = 0; j < rowBytes; ++j) {
        const int at = firstByte + j;
        unsigned v = static_cast<unsigned>(row[at]) << shift;
        if (shift && at + 1 <= lastByte) v |= row[at + 1] >> (8 - shift);
        uint8_t out = static_cast<uint8_t>(v);
        if (j == rowBytes - 1) out &= tailMask;
        SetImageByte(array, e, b++, out);
      }
    }
  }
}

void PutImage(Machine& m, int x, int y, const ImageArray& array, int element, PutMode mode) {
  CheckArray(array, element, 4);
  const size_t e = static_cast<size_t>(element);
  const int w = array[e], h = array[e + 1];
  // An empty image has no rectangle on the screen either.
  if (w == 0 || h == 0) IllegalFunctionCall();
  if (!OnScreen(x, y) || !OnScreen(x + w - 1, y + h - 1)) IllegalFunctionCall();
  CheckArray(array, element, ImageBytes(w, h));
  ++m.display.changes;

  const int rowBytes = (w + 7) / 8;
  const int shift = x & 7;
  const int firstByte = x / 8;
  const uint8_t tailMask = static_cast<uint8_t>(0xFF << ((8 - w % 8) % 8));
  const bool xorMode = mode == PutMode::Xor;
  size_t b = 4;
  for (int row = 0; row < h; ++row) {
    for (int p = 0; p < 4; ++p) {
      uint8_t* dst = m.display.planes[p].data() + BytesPerRow * (y + row) + firstByte;
      for (int j = 0; j < rowBytes; ++j) {
        const uint8_t srcMask = j == rowBytes - 1 ? tailMask : 0xFF;
        const uint8_t v = ImageByte(array, e, b++) & srcMask;
        // The source byte straddles two screen bytes unless x is byte-aligned; a zero mask
        // for the second one keeps the access inside the row when the image ends there.
        const uint8_t maskHi = static_cast<uint8_t>(srcMask >> shift);
        const uint8_t maskLo = static_cast<uint8_t>(srcMask << (8 - shift));
        const uint8_t hi = static_cast<uint8_t>(v >> shift);
        const uint8_t lo = static_cast<uint8_t>(v << (8 - shift));
        if (xorMode) {
          dst[j] ^= hi;
          if (maskLo) dst[j + 1] ^= lo;
        } else {
          dst[j] = static_cast<uint8_t>((dst[j] & ~maskHi) | hi);
          if (maskLo) dst[j + 1] = static_cast<uint8_t>((dst[j + 1] & ~maskLo) | lo);
        }
      }
    }
  }
}

void SetDrawPage(Machine& m, int32_t pageOffset) {
  ++m.display.changes;
  m.display.drawPage = pageOffset;
}

void ShowPage(Machine& m, int32_t pageOffset) {
  // A retrace starts at every multiple of FrameCycles. Waiting for the end of any retrace in
  // progress and then for the next start lands on the next multiple.
  const uint64_t begin = (m.clock.now / FrameCycles + 1) * FrameCycles;
  Idle(m, begin, false);
  Idle(m, begin + RetraceCycles, false);
  ++m.display.changes;
  m.display.shownPage = pageOffset;
  Idle(m, begin + FrameCycles, false);
}

void TextScreen(Machine& m) {
  Display& d = m.display;
  ++d.changes;
  d.graphicsMode = false;
  d.text.chars.fill(' ');
  d.text.attrs.fill(0x00);
  d.text.cursorRow = 1;
  d.text.cursorCol = 1;
}

void RenderShown(const Machine& m, std::span<uint8_t, ScreenWidth * ScreenHeight> out) {
  const Display& d = m.display;
  if (!d.graphicsMode) {
    RenderTextScreen(d.text, out);
    return;
  }
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int xb = 0; xb < BytesPerRow; ++xb) {
      const uint32_t at = PlaneAddress(d.shownPage, xb * 8, y);
      const uint64_t pixels = PlaneBits[d.planes[0][at]] | PlaneBits[d.planes[1][at]] << 1 |
                              PlaneBits[d.planes[2][at]] << 2 | PlaneBits[d.planes[3][at]] << 3;
      std::memcpy(out.data() + y * ScreenWidth + xb * 8, &pixels, sizeof pixels);
    }
  }
}
