#include "host/layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Changed rows closer than this are sent as one area: fewer, slightly larger updates.
constexpr int kRowsApart = 8;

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

// Whole factors a (across) and b (down) give pixels b/a as tall as wide, where 4:3 wants 2.4.
// The bands are tried in turn: within about a tenth of 2.4 first, then anything from 2 to 3,
// which is all that a 640 x 480 or 1280 x 960 window allows. low/den <= b/a <= high/den.
constexpr struct { int low, high, den; } kPixelShapes[] = {{13, 16, 6}, {2, 3, 1}};

// Is b/a nearer 2.4 than d/c? Compares |5b - 12a| / a with |5d - 12c| / c.
bool NearerTheShape(int a, int b, int c, int d) {
  return std::abs(5 * b - 12 * a) * c < std::abs(5 * d - 12 * c) * a;
}

// In the first band that has any: the largest picture, then the shape nearest 2.4.
std::optional<PresentLayout> WholeFactors(int outW, int outH) {
  for (const auto& band : kPixelShapes) {
    int bestA = 0, bestB = 0;
    for (int a = 1; a <= outW / ScreenWidth; ++a) {
      for (int b = 1; b <= outH / ScreenHeight; ++b) {
        if (b * band.den < a * band.low || b * band.den > a * band.high) continue;
        const bool larger = a * b > bestA * bestB;
        if (larger || (a * b == bestA * bestB && NearerTheShape(a, b, bestA, bestB))) {
          bestA = a;
          bestB = b;
        }
      }
    }
    if (bestA == 0) continue;
    PresentLayout l;
    l.w = ScreenWidth * bestA;
    l.h = ScreenHeight * bestB;
    l.x = (outW - l.w) / 2;
    l.y = (outH - l.h) / 2;
    l.scaleX = bestA;
    l.scaleY = bestB;
    l.smooth = false;
    return l;
  }
  return std::nullopt;
}

}  // namespace

PresentLayout LayoutFor(int outW, int outH, int maxTextureSize, ScaleMode mode) {
  outW = std::max(outW, 1);
  outH = std::max(outH, 1);
  if (mode == ScaleMode::Whole) {
    if (const auto whole = WholeFactors(outW, outH)) return *whole;
    mode = ScaleMode::Nearest;  // smaller than 640 x 400: no whole factors fit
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
  return LayoutFor(std::clamp(w, 1, kLargestCanvas), std::clamp(h, 1, kLargestCanvas),
                   kLargestSharpPicture);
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
    if (!areas.empty() && y - areas.back().y1 < kRowsApart) {
      Span2D& last = areas.back();
      last = {std::min(last.x0, x0), last.y0, std::max(last.x1, x1), y + 1};
    } else {
      areas.push_back({x0, y, x1, y + 1});
    }
  }
  return areas;
}
