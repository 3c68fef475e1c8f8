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
#include "pc/machine.h"
#include "pc/palette.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  const size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32(png, static_cast<uint32_t>(crc32(0, png.data() + typeAt, png.size() - typeAt)));
}

// An opaque RGB PNG: a home screen puts its own mask over the square.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb, int size) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + y * size * 3, rgb.begin() + (y + 1) * size * 3);
  }
  uLongf length = compressBound(raw.size());
  std::vector<uint8_t> z(length);
  if (compress2(z.data(), &length, raw.data(), raw.size(), 9) != Z_OK) return {};
  z.resize(length);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(size));
  Put32(header, static_cast<uint32_t>(size));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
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
