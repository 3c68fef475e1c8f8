#include "host/picture/icon.h"

#include <algorithm>
#include <cmath>

#include "pc/palette.h"
#include "runtime/graphics.h"

namespace {

// An RGBA picture, alpha premultiplied while it is being scaled.
struct Rgba {
  int w = 0, h = 0;
  std::vector<double> px;  // 4 a pixel
  double* at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
  const double* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

// The sprite as it is on the sheet, its black surroundings (the black that reaches its edge)
// made transparent, cut down to what is left.
Rgba SpritePixels(const Machine& m, int x1, int y1, int x2, int y2) {
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w <= 0 || h <= 0) return {};
  std::vector<int> colour(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) colour[y * w + x] = ReadPixel(m, x1 + x, y1 + y);
  std::vector<bool> outside(colour.size(), false);
  std::vector<int> todo;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && colour[y * w + x] == 0)
        todo.push_back(y * w + x);
  while (!todo.empty()) {
    const int i = todo.back();
    todo.pop_back();
    if (outside[i] || colour[i] != 0) continue;
    outside[i] = true;
    const int x = i % w, y = i / w;
    if (x > 0) todo.push_back(i - 1);
    if (x < w - 1) todo.push_back(i + 1);
    if (y > 0) todo.push_back(i - w);
    if (y < h - 1) todo.push_back(i + w);
  }
  // The probe pixel in the top-left corner is for the rules, not for the eye.
  outside[0] = true;
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!outside[y * w + x]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  Rgba out;
  if (right < 0) return out;
  out.w = right - left + 1;
  out.h = bottom - top + 1;
  out.px.assign(static_cast<size_t>(out.w) * out.h * 4, 0.0);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      const int i = (top + y) * w + left + x;
      if (outside[i]) continue;
      const uint32_t rgb = EgaPalette[colour[i] & 15];
      double* p = out.at(x, y);
      p[0] = (rgb >> 16 & 0xFF) / 255.0;
      p[1] = (rgb >> 8 & 0xFF) / 255.0;
      p[2] = (rgb & 0xFF) / 255.0;
      p[3] = 1.0;
    }
  return out;
}

// Scaled as the window scales the screen: blown up by whole factors with no filtering, then
// averaged down by area to w x h.
Rgba Sharp(const Rgba& in, int w, int h) {
  const int fx = (w + in.w - 1) / in.w, fy = (h + in.h - 1) / in.h;
  const double sx = static_cast<double>(in.w) * fx / w, sy = static_cast<double>(in.h) * fy / h;
  Rgba out{w, h, std::vector<double>(static_cast<size_t>(w) * h * 4, 0.0)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double* o = out.at(x, y);
      // The output pixel covers [x sx, (x + 1) sx) of the blown-up picture.
      const double left = x * sx, right = (x + 1) * sx, top = y * sy, bottom = (y + 1) * sy;
      for (int by = static_cast<int>(top); by < bottom; ++by)
        for (int bx = static_cast<int>(left); bx < right; ++bx) {
          const double cover = (std::min(bx + 1.0, right) - std::max<double>(bx, left)) *
                               (std::min(by + 1.0, bottom) - std::max<double>(by, top));
          const double* p = in.at(bx / fx, by / fy);
          for (int c = 0; c < 3; ++c) o[c] += p[c] * p[3] * cover;
          o[3] += p[3] * cover;
        }
      const double area = sx * sy;
      for (int c = 0; c < 4; ++c) o[c] /= area;
    }
  return out;
}

}  // namespace

IconImage DrawIcon(const Machine& m, int x1, int y1, int x2, int y2, int size) {
  const Rgba sprite = SpritePixels(m, x1, y1, x2, y2);
  if (sprite.w == 0 || size <= 0) return {};
  const double tall = sprite.h * 2.4, scale = size / std::max<double>(sprite.w, tall);
  const int w = std::clamp(static_cast<int>(std::lround(sprite.w * scale)), 1, size);
  const int h = std::clamp(static_cast<int>(std::lround(tall * scale)), 1, size);
  const Rgba scaled = Sharp(sprite, w, h);
  IconImage icon{size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4, 0)};
  const int left = (size - w) / 2, top = (size - h) / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double* p = scaled.at(x, y);
      uint8_t* o = &icon.rgba[(static_cast<size_t>(top + y) * size + left + x) * 4];
      const auto byte = [](double v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      };
      for (int c = 0; c < 3; ++c) o[c] = p[3] > 0 ? byte(p[c] / p[3]) : 0;
      o[3] = byte(p[3]);
    }
  return icon;
}
