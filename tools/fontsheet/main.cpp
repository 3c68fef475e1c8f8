// Draws all 256 characters of the font with PrintAt and writes the picture, for looking at
// the font as the game shows it: fontsheet FILE.png
#include <cstdio>
#include <string>

#include "host/png.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: fontsheet FILE.png\n", stderr);
    return 2;
  }
  Machine m;
  GraphicsScreen(m);
  PrintAt(m, "The 256 characters of the font: code = 16 * row + column", 1, 12, 15, 0);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int c = 0; c < 16; ++c) PrintAt(m, std::string(1, kHex[c]), 3, 14 + 4 * c, 14, 0);
  for (int r = 0; r < 16; ++r) {
    PrintAt(m, std::string(1, kHex[r]) + "_", 4 + r, 8, 14, 0);
    for (int c = 0; c < 16; ++c)
      PrintAt(m, std::string(1, static_cast<char>(16 * r + c)), 4 + r, 14 + 4 * c, 15, 1);
  }
  // Frames of each line style, to see that the line characters join.
  const char* boxes[] = {"\xDA\xC4\xC2\xC4\xBF \xC9\xCD\xCB\xCD\xBB \xD6\xC4\xD2\xC4\xB7 "
                         "\xD5\xCD\xD1\xCD\xB8  \xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB",
                         "\xC3\xC4\xC5\xC4\xB4 \xCC\xCD\xCE\xCD\xB9 \xC7\xC4\xD7\xC4\xB6 "
                         "\xC6\xCD\xD8\xCD\xB5  \xDC\xDC\xDF\xDF\xDD\xDE",
                         "\xC0\xC4\xC1\xC4\xD9 \xC8\xCD\xCA\xCD\xBC \xD3\xC4\xD0\xC4\xBD "
                         "\xD4\xCD\xCF\xCD\xBE"};
  for (int i = 0; i < 3; ++i) PrintAt(m, boxes[i], 21 + i, 14, 11, 0);
  PrintAt(m, "Pack my box with five dozen liquor jugs. 0123456789 caf\x82 na\x8Bve \xE0\xE1\xE3\xE4",
          25, 8, 10, 0);
  if (!WriteScreenPng(argv[1], m, true)) {
    std::fprintf(stderr, "fontsheet: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
