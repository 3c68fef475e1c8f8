#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "host/picture/layout.h"
#include "host/picture/scaler.h"

// Shows the monitor's picture on the page's canvas, scaled sharp as in the window (whole
// factors nearest, then linear), and hands the page only the part that changed.
class CanvasPresenter {
 public:
  using Frame = PictureScaler::Frame;
  static constexpr int64_t PeriodNs = 1'000'000'000 / 60;

  void Resize(int w, int h);  // the canvas's new size, in device pixels; draws all again
  void Take(const Frame& frame);
  // Presents if something is pending and a refresh period has passed since the last present.
  void PresentIfDue(int64_t realNs);
  int64_t NextDueNs() const;  // INT64_MAX when nothing is pending
  int presents() const { return presents_; }

 private:
  void Draw();

  PictureScaler scaler_;
  std::array<uint32_t, 16> colours_{};  // the palette as canvas pixels: R, G, B, A in memory
  std::vector<uint32_t> pixels_;
  int w_ = 0, h_ = 0;
  int64_t lastPresentNs_ = INT64_MIN / 2;
  Frame shown_{};
  Frame latest_{};
  bool changed_ = false;
  bool redraw_ = true;
  int presents_ = 0;
};
