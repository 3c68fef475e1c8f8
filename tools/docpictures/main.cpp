// Pictures for the documentation, shown at 4:3 as the window shows them:
//   docpictures font OUT.png           all 256 characters of the font, drawn with PrintAt
//   docpictures picture PCX OUT.png    a picture file as the game's loader puts it on screen
//   docpictures levelmap PCX OUT.png DONE.png
//                                      the level map with its prompt, and with every chamber lit
//   docpictures icon PCX SIZE OUT.png  the program's icon: the man from the sprite sheet PCX,
//                                      SIZE x SIZE, transparent around him
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/sprites.h"
#include "dialogs/levelmap.h"
#include "host/png.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/palette.h"
#include "platform/picture.h"
#include "platform/text.h"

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
Rgba SpritePixels(const Machine& m, const SpriteSpec& s) {
  const int w = s.x2 - s.x1 + 1, h = s.y2 - s.y1 + 1;
  std::vector<int> colour(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) colour[y * w + x] = ReadPixel(m, s.x1 + x, s.y1 + y);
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
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!outside[y * w + x]) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  Rgba out;
  if (x1 < 0) return out;
  out.w = x1 - x0 + 1;
  out.h = y1 - y0 + 1;
  out.px.assign(static_cast<size_t>(out.w) * out.h * 4, 0.0);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      const int i = (y0 + y) * w + x0 + x;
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

// The man as he looks at 4:3 (every pixel 2.4 times as tall as wide), centred in a square.
bool WriteIcon(const Machine& m, int size, const std::string& path) {
  const Rgba man = SpritePixels(m, SpriteTable[SpriteMan]);
  if (man.w == 0) return false;
  const double tall = man.h * 2.4, scale = size / std::max<double>(man.w, tall);
  const int w = std::max(1, static_cast<int>(std::lround(man.w * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(tall * scale)));
  const Rgba scaled = Sharp(man, w, h);
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  const int left = (size - w) / 2, top = (size - h) / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double* p = scaled.at(x, y);
      uint8_t* o = &rgba[(static_cast<size_t>(top + y) * size + left + x) * 4];
      const auto byte = [](double v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
      };
      for (int c = 0; c < 3; ++c) o[c] = p[3] > 0 ? byte(p[c] / p[3]) : 0;
      o[3] = byte(p[3]);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}

void DrawFontSheet(Machine& m) {
  PrintAt(m, "The 256 characters of the font: code = 16 * row + column", 1, 12, 15, 0);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int c = 0; c < 16; ++c) PrintAt(m, std::string(1, kHex[c]), 3, 14 + 4 * c, 14, 0);
  for (int r = 0; r < 16; ++r) {
    PrintAt(m, std::string(1, kHex[r]) + "_", 4 + r, 8, 14, 0);
    for (int c = 0; c < 16; ++c)
      PrintAt(m, std::string(1, static_cast<char>(16 * r + c)), 4 + r, 14 + 4 * c, 15, 1);
  }
  // Frames of each line style, to see that the line characters join.
  const char* boxes[] = {
      "\xDA\xC4\xC2\xC4\xBF \xC9\xCD\xCB\xCD\xBB \xD6\xC4\xD2\xC4\xB7 "
      "\xD5\xCD\xD1\xCD\xB8  \xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB",
      "\xC3\xC4\xC5\xC4\xB4 \xCC\xCD\xCE\xCD\xB9 \xC7\xC4\xD7\xC4\xB6 "
      "\xC6\xCD\xD8\xCD\xB5  \xDC\xDC\xDF\xDF\xDD\xDE",
      "\xC0\xC4\xC1\xC4\xD9 \xC8\xCD\xCA\xCD\xBC \xD3\xC4\xD0\xC4\xBD "
      "\xD4\xCD\xCF\xCD\xBE"};
  for (int i = 0; i < 3; ++i) PrintAt(m, boxes[i], 21 + i, 14, 11, 0);
  PrintAt(m,
          "Pack my box with five dozen liquor jugs. 0123456789 caf\x82 na\x8Bve \xE0\xE1\xE3\xE4",
          25, 8, 10, 0);
}

int Usage() {
  std::fputs(
      "usage: docpictures font OUT.png | docpictures picture PCX OUT.png\n"
      "       docpictures levelmap PCX OUT.png DONE.png | docpictures icon PCX SIZE OUT.png\n",
      stderr);
  return 2;
}

bool Write(const std::string& out, const Machine& m) {
  if (WriteScreenPng(out, m, true)) return true;
  std::fprintf(stderr, "docpictures: cannot write %s\n", out.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string what = argv[1];
  Machine m;
  GraphicsScreen(m);
  std::string out;
  if (what == "icon" && argc == 5) {
    const int size = std::atoi(argv[3]);
    if (size < 8 || size > 1024) return Usage();
    if (LoadPicture(m, argv[2], 0, 0) != 0) {
      std::fprintf(stderr, "docpictures: cannot load %s\n", argv[2]);
      return 1;
    }
    if (WriteIcon(m, size, argv[4])) return 0;
    std::fprintf(stderr, "docpictures: cannot write %s\n", argv[4]);
    return 1;
  }
  if (what == "font" && argc == 3) {
    DrawFontSheet(m);
    out = argv[2];
  } else if ((what == "picture" && argc == 4) || (what == "levelmap" && argc == 5)) {
    if (LoadPicture(m, argv[2], 0, 0) != 0) {
      std::fprintf(stderr, "docpictures: cannot load %s\n", argv[2]);
      return 1;
    }
    out = argv[3];
    if (what == "levelmap") {
      Machine done = m;
      PrintAt(m, "< PRESS ANY KEY FOR NEXT LEVEL >", 24, 26, 1, 7);
      for (int level = 1; level <= 10; ++level)
        FloodFill(done, LevelMapPoints[level].x, LevelMapPoints[level].y, 15, 0);
      if (!Write(argv[4], done)) return 1;
    }
  } else {
    return Usage();
  }
  return Write(out, m) ? 0 : 1;
}
