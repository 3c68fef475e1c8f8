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
#include "host/picture/icon.h"
#include "host/picture/png.h"
#include "pc/machine.h"
#include "pc/palette.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"
#include "runtime/text.h"

namespace {

// The man as he looks at 4:3, centred in a square: the window's icon too.
bool WriteIcon(const Machine& m, int size, const std::string& path) {
  const SpriteSpec& man = SpriteTable[SpriteMan];
  const IconImage icon = DrawIcon(m, man.x1, man.y1, man.x2, man.y2, size);
  if (icon.size == 0) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, icon.rgba.data(), 0, nullptr);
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
