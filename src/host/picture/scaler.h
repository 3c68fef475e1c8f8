#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pc/display.h"

// How the picture fills the window, always at 4:3. Sharp: blown up by whole factors, then
// smoothed into the largest 4:3 rectangle. Whole: the largest whole multiple of 640 x 480, black
// bars around, unblended. Nearest: sampled straight into the largest 4:3 rectangle, pixels of
// uneven sizes and all.
enum class ScaleMode : uint8_t { Sharp, Whole, Nearest };

const char* ScaleModeName(ScaleMode mode);
std::optional<ScaleMode> ScaleModeNamed(std::string_view name);
ScaleMode NextScaleMode(ScaleMode mode);  // the order F10 goes through them

// Where the 640 x 200 picture goes in an output of outW x outH: a rectangle, centred (black bars
// around it), and the whole factors of the sharp intermediate picture. Without `smooth` every
// output pixel takes the one picture pixel under its centre.
struct PresentLayout {
  int x = 0, y = 0, w = 0, h = 0;
  int scaleX = 1, scaleY = 1;
  bool smooth = true;
};

// A rectangle, left and top inclusive, right and bottom exclusive.
struct Span2D {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Scales the picture as a graphics card would draw it: each pixel blown up by whole factors
// with no filtering, then that sharp picture sampled linearly into the layout's rectangle. Done
// here rather than by a renderer so that a small change redraws only the output pixels it
// touches: the renderer would redraw the whole window for every change.
class PictureScaler {
 public:
  using Frame = std::array<uint8_t, ScreenWidth * ScreenHeight>;

  void Configure(const PresentLayout& layout);
  const PresentLayout& layout() const { return layout_; }
  // The output pixels, relative to the rectangle's top-left, that depend on the picture's
  // pixels in `picture`.
  Span2D Affected(const Span2D& picture) const;
  // Draws `area` of the output (relative to the rectangle) from `frame`, with `colours` the 16
  // colours as 32-bit pixels of 8-bit channels. `out` points at the rectangle's top-left
  // pixel; `pitch` is in pixels.
  void Render(const Frame& frame, const std::array<uint32_t, 16>& colours, const Span2D& area,
              uint32_t* out, int pitch);

 private:
  // One output column (or row): the two picture columns it blends and the weight of the
  // second, 0..255.
  struct Tap {
    int a = 0, b = 0;
    uint32_t weight = 0;
  };
  static std::vector<Tap> Taps(int outSize, int pictureSize, int factor, bool smooth);
  // The output row range [from, to) of picture row `row` blended horizontally.
  void Blend(const Frame& frame, const std::array<uint32_t, 16>& colours, int row, int from, int to,
             std::vector<uint32_t>& line) const;

  PresentLayout layout_;
  std::vector<Tap> columns_, rows_;
  std::vector<uint32_t> lineA_, lineB_;
};
