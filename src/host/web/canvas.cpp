#include "host/web/canvas.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "platform/palette.h"

namespace {

// Changed rows closer than this go to the page as one area: fewer, slightly larger updates.
constexpr int kRowsApart = 8;
// Beyond any screen; keeps the pixel buffer bounded whatever the page says.
constexpr int kLargestCanvas = 8192;

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// clang-format off
EM_JS(void, PutOnCanvas, (const uint32_t* pixels, int w, int h, int x, int y, int rw, int rh), {
  Module.delvorixPage.put(pixels, w, h, x, y, rw, rh);
});
// clang-format on

}  // namespace

PresentLayout CanvasLayout(int w, int h) {
  PresentLayout l;
  w = std::clamp(w, 1, kLargestCanvas);
  h = std::clamp(h, 1, kLargestCanvas);
  if (int64_t{w} * 3 > int64_t{h} * 4) {
    l.h = h;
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

void CanvasPresenter::Resize(int w, int h) {
  w_ = std::clamp(w, 1, kLargestCanvas);
  h_ = std::clamp(h, 1, kLargestCanvas);
  redraw_ = true;
}

void CanvasPresenter::Take(const Frame& frame) {
  latest_ = frame;
  changed_ = changed_ || latest_ != shown_;
}

int64_t CanvasPresenter::NextDueNs() const {
  if (w_ == 0 || (!changed_ && !redraw_)) return INT64_MAX;
  return lastPresentNs_ + kPeriodNs;
}

void CanvasPresenter::PresentIfDue(int64_t realNs) {
  if (realNs < NextDueNs()) return;
  Draw();
  shown_ = latest_;
  changed_ = redraw_ = false;
  lastPresentNs_ = realNs;
  ++presents_;
}

void CanvasPresenter::Draw() {
  if (redraw_) {
    pixels_.assign(static_cast<size_t>(w_) * h_, 0xFF000000u);  // opaque black bars
    scaler_.Configure(CanvasLayout(w_, h_));
    for (int c = 0; c < 16; ++c) {
      const uint32_t rgb = EgaPalette[c];
      colours_[c] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
  }
  const PresentLayout& l = scaler_.layout();
  uint32_t* origin = pixels_.data() + static_cast<size_t>(l.y) * w_ + l.x;
  if (redraw_) {
    scaler_.Render(latest_, colours_, {0, 0, l.w, l.h}, origin, w_);
    PutOnCanvas(pixels_.data(), w_, h_, 0, 0, w_, h_);
    return;
  }
  for (const Span2D& changed : ChangedAreas(shown_, latest_)) {
    const Span2D out = scaler_.Affected(changed);
    if (out.empty()) continue;
    scaler_.Render(latest_, colours_, out, origin, w_);
    PutOnCanvas(pixels_.data(), w_, h_, l.x + out.x0, l.y + out.y0, out.x1 - out.x0,
                out.y1 - out.y0);
  }
}
