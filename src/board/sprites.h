#pragma once
#include <array>

#include "pc/display.h"
#include "runtime/graphics.h"
#include "state/sprite_id.h"

struct Game;

constexpr int NoProbe = -1;

struct SpriteSpec {
  SpriteId id;
  const char* name;
  int x1, y1, x2, y2;  // inclusive corners on the sheet
  int words;           // size of its ImageArray
  int probe;           // colour its top-left pixel must have, or NoProbe
  int secondProbe;     // hazards: 14 when idle, or any other colour when firing (-2), or NoProbe
};

constexpr int NotYellow = -2;

constexpr std::array<SpriteSpec, SpriteCount> SpriteTable{{
    {ImageLogo, "ImageLogo", 376, 34, 539, 156, 6001, NoProbe, NoProbe},
    {ImageBanner1, "ImageBanner1", 144, 105, 254, 122, 701, NoProbe, NoProbe},
    {ImageBanner2, "ImageBanner2", 74, 128, 260, 156, 2001, NoProbe, NoProbe},
    {SpriteMan, "SpriteMan", 153, 78, 182, 91, 201, 1, NoProbe},
    {SpriteManLost3, "SpriteManLost3", 193, 78, 222, 91, 201, NoProbe, NoProbe},
    {SpriteManLost1, "SpriteManLost1", 235, 78, 264, 91, 201, NoProbe, NoProbe},
    {SpriteManLost2, "SpriteManLost2", 275, 78, 304, 91, 201, NoProbe, NoProbe},
    {SpriteBlock, "SpriteBlock", 152, 56, 181, 69, 201, 11, NoProbe},
    {SpriteCreature, "SpriteCreature", 193, 56, 222, 69, 201, 4, NoProbe},
    {SpriteBolt, "SpriteBolt", 235, 56, 264, 69, 201, NoProbe, NoProbe},
    {SpriteGold, "SpriteGold", 275, 56, 304, 69, 201, 2, NoProbe},
    {SpriteExit, "SpriteExit", 192, 34, 221, 47, 201, 6, NoProbe},
    {SpriteHazardFire, "SpriteHazardFire", 152, 34, 181, 47, 201, 4, NotYellow},
    {SpriteHazardIdle, "SpriteHazardIdle", 234, 34, 263, 47, 201, 4, 14},
    {SpriteBonus, "SpriteBonus", 275, 35, 304, 48, 201, 14, NoProbe},
    {SpriteBlank, "SpriteBlank", 1, 1, 30, 14, 201, 0, NoProbe},
}};

// Captures the title images and cell Sprites from the sheet on PageMain, in table order.
void CaptureSprites(Game& game);
// Captures SpriteBlank from the top-left corner of the cleared screen.
void CaptureBlank(Game& game);
