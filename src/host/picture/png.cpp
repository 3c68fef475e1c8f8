#include "host/picture/png.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "pc/display.h"
#include "pc/machine.h"
#include "pc/palette.h"
#include "runtime/graphics.h"

namespace {

constexpr int AspectWidth = 1280;
constexpr int AspectHeight = 960;
constexpr int ScaleX = 2;  // 640 -> 1280
constexpr int ScaleY = 5;  // 200 -> 1000, then filtered down to 960

// The 1000 upscaled rows, every original row five of them, averaged by area into 960 rows.
// In units of 1/960 of an upscaled row, an original row spans 4800 and an output row 1000,
// so each output row takes from one original row or, at a boundary, from two.
std::vector<uint8_t> AspectRgb(const std::vector<uint8_t>& rgb) {
  constexpr int64_t outSpan = ScreenHeight * ScaleY;  // 1000
  constexpr int64_t srcSpan = ScaleY * AspectHeight;  // 4800
  std::vector<uint8_t> out(static_cast<size_t>(AspectWidth) * AspectHeight * 3);
  for (int row = 0; row < AspectHeight; ++row) {
    const int64_t top = row * outSpan, bottom = top + outSpan;
    const int y0 = static_cast<int>(top / srcSpan);
    const int y1 = static_cast<int>((bottom - 1) / srcSpan);
    const int64_t w0 = std::min(bottom, (y0 + 1) * srcSpan) - top;
    const int64_t w1 = outSpan - w0;  // 0 unless the row straddles y0 and y1
    const uint8_t* a = &rgb[static_cast<size_t>(y0) * ScreenWidth * 3];
    const uint8_t* b = &rgb[static_cast<size_t>(y1) * ScreenWidth * 3];
    uint8_t* dst = &out[static_cast<size_t>(row) * AspectWidth * 3];
    for (int x = 0; x < ScreenWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int64_t sum = a[x * 3 + c] * w0 + b[x * 3 + c] * w1;
        const auto v = static_cast<uint8_t>((sum + outSpan / 2) / outSpan);
        for (int k = 0; k < ScaleX; ++k) dst[(x * ScaleX + k) * 3 + c] = v;
      }
    }
  }
  return out;
}

bool WriteRgb(std::FILE* file, const std::vector<uint8_t>& rgb, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}

}  // namespace

bool WriteScreenPng(std::FILE* file, const Machine& m, bool aspect) {
  std::array<uint8_t, ScreenWidth * ScreenHeight> colours{};
  RenderShown(m, colours);
  std::vector<uint8_t> rgb(colours.size() * 3);
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t c = EgaPalette[colours[i] & 15];
    rgb[i * 3] = static_cast<uint8_t>(c >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(c >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(c);
  }
  if (!aspect) return WriteRgb(file, rgb, ScreenWidth, ScreenHeight);
  return WriteRgb(file, AspectRgb(rgb), AspectWidth, AspectHeight);
}
