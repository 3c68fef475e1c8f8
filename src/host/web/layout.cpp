/*
 * Fits a 4:3 picture into a canvas and reduces the difference between two frames to rectangles
 * over nearby rows.
 */
#include "host/web/layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Changed rows closer than this go to the page as one area: fewer, slightly larger updates.
constexpr int kRowsApart = 8;

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

PresentLayout CanvasLayout(int w, int h) {
  PresentLayout l;
  w = std::clamp(w, 1, kLargestCanvas);
  h = std::clamp(h, 1, kLargestCanvas);
  if (int64_t{w} * 3 > int64_t{h} * 4) {
    l.h = h;
    // Rounds to the nearest pixel: a canvas of 1000 x 600 gives 800 x 600, with x = 100.
    l.w = std::max(1, (h * 4 + 1) / 3);
  } else {
    l.w = w;
    l.h = std::max(1, (w * 3 + 2) / 4);
  }
  l.x = (w - l.w) / 2;
  l.y = (h - l.h) / 2;
  l.scaleX = std::max(1, CeilDiv(l.w, ScreenWidth));
  l.scaleY = std::max(1, CeilDiv(l.h, ScreenHeight));
  return l;
}

std::vector<Span2D> ChangedAreas(const PictureScaler::Frame& was, const PictureScaler::Frame& now) {
  std::vector<Span2D> areas;
  for (int y = 0; y < ScreenHeight; ++y) {
    const uint8_t* a = was.data() + y * ScreenWidth;
    const uint8_t* b = now.data() + y * ScreenWidth;
    if (std::memcmp(a, b, ScreenWidth) == 0) continue;
    // The rows are known to differ here, so both scans stop at a differing pixel without a bounds
    // check.
    int x0 = 0, x1 = ScreenWidth;
    while (a[x0] == b[x0]) ++x0;
    while (a[x1 - 1] == b[x1 - 1]) --x1;
    // y1 is exclusive: after row 10 it is 11, so row 18 joins that area (7 < 8) and row 19 starts
    // a new one.
    if (!areas.empty() && y - areas.back().y1 < kRowsApart) {
      Span2D& last = areas.back();
      last = {std::min(last.x0, x0), last.y0, std::max(last.x1, x1), y + 1};
    } else {
      areas.push_back({x0, y, x1, y + 1});
    }
  }
  return areas;
}
