#include "host/picture/layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Changed rows closer than this are sent as one area: fewer, slightly larger updates.
constexpr int RowsApart = 8;

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// The largest 4:3 rectangle, centred.
PresentLayout FourByThree(int outW, int outH) {
  PresentLayout l;
  if (int64_t{outW} * 3 > int64_t{outH} * 4) {
    l.h = outH;
    l.w = std::max(1, (outH * 4 + 1) / 3);
  } else {
    l.w = outW;
    l.h = std::max(1, (outW * 3 + 2) / 4);
  }
  l.x = (outW - l.w) / 2;
  l.y = (outH - l.h) / 2;
  return l;
}

// The largest whole multiple of 640 x 480 that fits, centred: k picture pixels across each
// picture pixel, 2.4 k rows down on average (whole rows, so a row is at most one taller than the
// next), sampled with no blending. None when not even 640 x 480 fits.
std::optional<PresentLayout> WholeMultiple(int outW, int outH) {
  const int k = std::min(outW / 640, outH / 480);
  if (k < 1) return std::nullopt;
  PresentLayout l;
  l.w = 640 * k;
  l.h = 480 * k;
  l.x = (outW - l.w) / 2;
  l.y = (outH - l.h) / 2;
  l.scaleX = l.scaleY = k;
  l.smooth = false;
  return l;
}

}  // namespace

PresentLayout LayoutFor(int outW, int outH, int maxTextureSize, ScaleMode mode) {
  outW = std::max(outW, 1);
  outH = std::max(outH, 1);
  if (mode == ScaleMode::Whole) {
    if (const auto whole = WholeMultiple(outW, outH)) return *whole;
    mode = ScaleMode::Nearest;  // smaller than 640 x 480: the 4:3 that fits, still unblended
  }
  PresentLayout l = FourByThree(outW, outH);
  if (mode == ScaleMode::Nearest) {
    l.smooth = false;
    return l;
  }
  // At least the size of the rectangle, so the linear step only ever shrinks a little.
  l.scaleX = std::clamp(CeilDiv(l.w, ScreenWidth), 1, std::max(1, maxTextureSize / ScreenWidth));
  l.scaleY = std::clamp(CeilDiv(l.h, ScreenHeight), 1, std::max(1, maxTextureSize / ScreenHeight));
  return l;
}

WindowSize DefaultWindowSize(int usableW, int usableH) {
  const int k = std::min(usableW / 640, usableH / 480);
  if (k >= 1) return {640 * k, 480 * k};
  const PresentLayout l = LayoutFor(usableW, usableH, 4096);
  return {std::max(l.w, 160), std::max(l.h, 120)};
}

PresentLayout CanvasLayout(int w, int h) {
  return LayoutFor(std::clamp(w, 1, LargestCanvas), std::clamp(h, 1, LargestCanvas),
                   LargestSharpPicture);
}

std::vector<Span2D> ChangedAreas(const PictureScaler::Frame& was, const PictureScaler::Frame& now) {
  std::vector<Span2D> areas;
  for (int y = 0; y < ScreenHeight; ++y) {
    const uint8_t* a = was.data() + y * ScreenWidth;
    const uint8_t* b = now.data() + y * ScreenWidth;
    if (std::memcmp(a, b, ScreenWidth) == 0) continue;
    int x0 = 0, x1 = ScreenWidth;
    while (a[x0] == b[x0]) ++x0;
    while (a[x1 - 1] == b[x1 - 1]) --x1;
    if (!areas.empty() && y - areas.back().y1 < RowsApart) {
      Span2D& last = areas.back();
      last = {std::min(last.x0, x0), last.y0, std::max(last.x1, x1), y + 1};
    } else {
      areas.push_back({x0, y, x1, y + 1});
    }
  }
  return areas;
}
