// Screenshots for session scripts run in the page, without libpng: the rows go into the PNG
// uncompressed (stored deflate blocks), which any reader takes. Shots are rare and small.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/picture/png.h"
#include "host/picture/png_chunks.h"
#include "host/picture/scaler.h"
#include "host/web/canvas.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "pc/palette.h"
#include "runtime/graphics.h"

namespace {

// Both sides are 320 times the 4:3 ratio (4 x 320 = 1280, 3 x 320 = 960), so changing one without
// the other distorts the shot.
constexpr int AspectWidth = 1280;
constexpr int AspectHeight = 960;
// A stored block gives its length in 16 bits. A larger value here would be cut off by the two byte
// casts in Encode.
constexpr size_t StoredBlockMax = 65535;

// Reducing at each byte keeps both sums below 65521, so b fits the upper 16 bits. A single zero
// byte gives a = 1, b = 1 and so 0x00010001; no data at all gives 1.
uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Rows of RGB bytes, each led by filter type 0, in a zlib stream of stored blocks.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb, int width, int height) {
  const std::vector<uint8_t> raw = FilteredRows(rgb, width, height);
  std::vector<uint8_t> z = {0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0; at += StoredBlockMax) {
    const size_t n = std::min(StoredBlockMax, raw.size() - at);
    const bool last = at + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at),
             raw.begin() + static_cast<ptrdiff_t>(at + n));
    if (last) break;
  }
  const uint32_t adler = Adler32(raw);
  for (int shift = 24; shift >= 0; shift -= 8) z.push_back(static_cast<uint8_t>(adler >> shift));
  return RgbPng(width, height, z);
}

}  // namespace

// Returns true only if fwrite took the whole image; the file is left open for the caller.
bool WriteScreenPng(std::FILE* file, const Machine& m, bool aspect) {
  PictureScaler::Frame colours{};
  RenderShown(m, colours);
  int width = ScreenWidth, height = ScreenHeight;
  std::vector<uint32_t> pixels;
  if (aspect) {
    // As the canvas shows it at this size.
    width = AspectWidth;
    height = AspectHeight;
    std::array<uint32_t, 16> palette{};
    for (int c = 0; c < 16; ++c) palette[c] = EgaPalette[c];
    PictureScaler scaler;
    scaler.Configure(CanvasLayout(width, height));
    pixels.resize(static_cast<size_t>(width) * height);
    scaler.Render(colours, palette, {0, 0, width, height}, pixels.data(), width);
  } else {
    // The mask keeps the index within the 16 palette entries whatever the upper bits of the byte
    // hold.
    for (const uint8_t c : colours) pixels.push_back(EgaPalette[c & 15]);
  }
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  // Red is in bits 16 to 23, then green and blue; the top byte is dropped. 0xAA5500 becomes AA 55
  // 00.
  for (const uint32_t p : pixels)
    rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  const std::vector<uint8_t> png = Encode(rgb, width, height);
  return std::fwrite(png.data(), 1, png.size(), file) == png.size();
}
