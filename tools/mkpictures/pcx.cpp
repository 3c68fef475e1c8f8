/*
 * Turns a canvas into the bytes of a PCX or PPM picture, in memory only. For PCX, the header goes
 * first, then each row from the top as planes 0 to 3, packed into one reused line buffer and
 * appended in run-length code. PPM skips packing and compression and looks up each pixel's colour
 * in the same palette.
 */
#include "pcx.h"

#include <string>

#include "../../src/pc/palette.h"

namespace {

// Low byte first: 639 (0x027F) is stored as 7F 02.
void PutWord(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

std::vector<uint8_t> Header() {
  std::vector<uint8_t> h(PcxHeaderBytes, 0);
  h[0] = 10;  // ZSoft
  h[1] = 5;   // version 3.0 and later
  h[2] = 1;   // run-length encoded
  h[3] = 1;   // bits per pixel in each plane
  PutWord(h, 4, 0);
  PutWord(h, 6, 0);
  // The window's corners are inclusive, so the far one is 639, 199.
  PutWord(h, 8, CanvasWidth - 1);
  PutWord(h, 10, CanvasHeight - 1);
  PutWord(h, 12, CanvasWidth);
  PutWord(h, 14, CanvasHeight);
  for (size_t c = 0; c < EgaPalette.size(); ++c) {
    h[16 + 3 * c] = static_cast<uint8_t>(EgaPalette[c] >> 16);
    h[17 + 3 * c] = static_cast<uint8_t>(EgaPalette[c] >> 8);
    h[18 + 3 * c] = static_cast<uint8_t>(EgaPalette[c]);
  }
  h[65] = PcxPlanes;
  PutWord(h, 66, PcxBytesPerLine);
  PutWord(h, 68, 1);  // colour palette
  PutWord(h, 70, CanvasWidth);
  PutWord(h, 72, CanvasHeight);
  return h;
}

}  // namespace

void EncodeLine(const uint8_t* line, int length, std::vector<uint8_t>& out) {
  int i = 0;
  while (i < length) {
    const uint8_t value = line[i];
    int run = 1;
    while (i + run < length && run < PcxMaxRun && line[i + run] == value) ++run;
    // The count sits in the low six bits, which is why a run stops at 63. Five 00 bytes become C5
    // 00, a lone FF becomes C1 FF, and a lone 41 stays 41.
    if (run > 1 || value >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(value);
    i += run;
  }
}

std::vector<uint8_t> EncodePcx(const Canvas& canvas) {
  std::vector<uint8_t> out = Header();
  uint8_t line[PcxBytesPerLine];
  for (int y = 0; y < CanvasHeight; ++y) {
    for (int plane = 0; plane < PcxPlanes; ++plane) {
      for (int b = 0; b < PcxBytesPerLine; ++b) {
        // The leftmost pixel ends up in bit 7. Colour 5 at x = 0 sets that bit in planes 0 and 2
        // only.
        uint8_t bits = 0;
        for (int k = 0; k < 8; ++k)
          bits = static_cast<uint8_t>(bits << 1 | ((canvas.at(8 * b + k, y) >> plane) & 1));
        line[b] = bits;
      }
      // Each plane line on its own, as viewers other than the game expect.
      EncodeLine(line, PcxBytesPerLine, out);
    }
  }
  return out;
}

std::vector<uint8_t> EncodePpm(const Canvas& canvas) {
  const std::string head =
      "P6\n" + std::to_string(CanvasWidth) + " " + std::to_string(CanvasHeight) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  for (uint8_t colour : canvas.pixels) {
    // The mask keeps the index within 0 to 15.
    const uint32_t rgb = EgaPalette[colour & 15];
    out.push_back(static_cast<uint8_t>(rgb >> 16));
    out.push_back(static_cast<uint8_t>(rgb >> 8));
    out.push_back(static_cast<uint8_t>(rgb));
  }
  return out;
}
