#pragma once
#include <cstdint>
#include <vector>

struct Machine;

// A square picture with straight alpha: size x size pixels of R, G, B, A bytes, rows top first.
struct IconImage {
  int size = 0;
  std::vector<uint8_t> rgba;
};

// The program's icon: the sprite in (x1, y1)-(x2, y2), corners included, of the sprite sheet on
// m's screen, as it looks at 4:3 (every pixel 2.4 times as tall as wide), centred in a square,
// its black surroundings transparent. Empty when that part of the screen holds nothing.
IconImage DrawIcon(const Machine& m, int x1, int y1, int x2, int y2, int size);
