/*
 * Keeps the newest frame until a present is due, then scales it into pixels_ and hands that to the
 * page. A resize redraws the whole canvas; otherwise only the areas where latest_ differs from
 * shown_ are drawn, over what pixels_ still holds from earlier presents.
 */
#include "host/web/canvas.h"

#include <emscripten.h>

#include <algorithm>

#include "pc/palette.h"

namespace {

// clang-format off
EM_JS(void, PutOnCanvas, (const uint32_t* pixels, int w, int h, int x, int y, int rw, int rh), {
  Module.delvorixPage.put(pixels, w, h, x, y, rw, rh);
});
// clang-format on

}  // namespace

void CanvasPresenter::Resize(int w, int h) {
  w_ = std::clamp(w, 1, LargestCanvas);
  h_ = std::clamp(h, 1, LargestCanvas);
  redraw_ = true;
}

void CanvasPresenter::Take(const Frame& frame) {
  latest_ = frame;
  // Once set, this stays set until the next present, even if a later frame matches shown_ again.
  changed_ = changed_ || latest_ != shown_;
}

int64_t CanvasPresenter::NextDueNs() const {
  if (w_ == 0 || (!changed_ && !redraw_)) return INT64_MAX;
  return lastPresentNs_ + PeriodNs;
}

void CanvasPresenter::PresentIfDue(int64_t realNs) {
  if (realNs < NextDueNs()) return;
  Draw();
  // Has to follow Draw, which compares shown_ with latest_ to find what changed.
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
      // Red and blue change places and alpha is made full: 0xAA5500 becomes 0xFF0055AA.
      colours_[c] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
  }
  const PresentLayout& l = scaler_.layout();
  // Areas from the scaler count from the picture's corner, not the canvas's, hence l.x and l.y are
  // added again for the page.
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
