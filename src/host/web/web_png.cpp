// Screenshots for session scripts run in the page, without libpng: the rows go into the PNG
// uncompressed (stored deflate blocks), which any reader takes. Shots are rare and small.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/picture/png.h"
#include "host/picture/scaler.h"
#include "host/web/canvas.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "pc/palette.h"
#include "runtime/graphics.h"

namespace {

constexpr int AspectWidth = 1280;
constexpr int AspectHeight = 960;
constexpr size_t StoredBlockMax = 65535;

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  const size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32(png, Crc32(png.data() + typeAt, png.size() - typeAt));
}

// Rows of RGB bytes, each led by filter type 0, in a zlib stream of stored blocks.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb, int width, int height) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = rgb.begin() + static_cast<ptrdiff_t>(y) * width * 3;
    raw.insert(raw.end(), row, row + width * 3);
  }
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
  Put32(z, Adler32(raw));

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

}  // namespace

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
    for (const uint8_t c : colours) pixels.push_back(EgaPalette[c & 15]);
  }
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const uint32_t p : pixels)
    rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  const std::vector<uint8_t> png = Encode(rgb, width, height);
  return std::fwrite(png.data(), 1, png.size(), file) == png.size();
}
