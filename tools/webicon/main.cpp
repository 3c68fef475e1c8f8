// The page's icons for a home screen: the man from the sprite sheet, as the window's icon is
// drawn, on the game's blue, as a PNG of SIZE x SIZE.
//   webicon SHEET SIZE OUT.png
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/sprites.h"
#include "host/picture/icon.h"
#include "host/picture/png_chunks.h"
#include "pc/machine.h"
#include "pc/palette.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"

namespace {

// An opaque RGB PNG: a home screen puts its own mask over the square.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb, int size) {
  const std::vector<uint8_t> raw = FilteredRows(rgb, size, size);
  uLongf length = compressBound(raw.size());
  std::vector<uint8_t> z(length);
  if (compress2(z.data(), &length, raw.data(), raw.size(), 9) != Z_OK) return {};
  z.resize(length);
  return RgbPng(size, size, z);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: webicon SHEET SIZE OUT.png\n", stderr);
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < 16 || size > 1024) {
    std::fputs("webicon: SIZE is 16 to 1024\n", stderr);
    return 2;
  }
  const auto m = std::make_unique<Machine>();
  GraphicsScreen(*m);
  if (LoadPicture(*m, argv[1], 0, 0) != 0) {
    std::fprintf(stderr, "webicon: cannot read %s\n", argv[1]);
    return 1;
  }
  // The man fills the middle 80 %: the safe zone of a masked icon.
  const SpriteSpec& man = SpriteTable[SpriteMan];
  const int inner = size * 4 / 5;
  const IconImage icon = DrawIcon(*m, man.x1, man.y1, man.x2, man.y2, inner);
  if (icon.size != inner) {
    std::fputs("webicon: the sheet holds no man\n", stderr);
    return 1;
  }
  const uint32_t back = EgaPalette[1];
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  const int at = (size - inner) / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint8_t bg[3] = {uint8_t(back >> 16), uint8_t(back >> 8), uint8_t(back)};
      uint8_t* out = &rgb[(static_cast<size_t>(y) * size + x) * 3];
      const int ix = x - at, iy = y - at;
      const bool in = ix >= 0 && iy >= 0 && ix < inner && iy < inner;
      const uint8_t* px = in ? &icon.rgba[(static_cast<size_t>(iy) * inner + ix) * 4] : nullptr;
      const int alpha = px ? px[3] : 0;
      for (int c = 0; c < 3; ++c)
        out[c] =
            static_cast<uint8_t>(((px ? px[c] : 0) * alpha + bg[c] * (255 - alpha) + 127) / 255);
    }
  const std::vector<uint8_t> png = Encode(rgb, size);
  std::FILE* f = png.empty() ? nullptr : std::fopen(argv[3], "wb");
  if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "webicon: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
