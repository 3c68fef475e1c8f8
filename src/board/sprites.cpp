/*
 * Copies fixed screen rectangles into one array per sprite; the blank is captured separately
 * because it comes from the cleared screen, not the sheet.
 */
#include "board/sprites.h"

#include "state/game.h"

namespace {

void Capture(Game& game, const SpriteSpec& spec) {
  ImageArray& array = game.sprites[spec.id];
  array.assign(static_cast<size_t>(spec.words), 0);
  CaptureImage(game.pc, spec.x1, spec.y1, spec.x2, spec.y2, array, 0);
}

}  // namespace

void CaptureSprites(Game& game) {
  for (const SpriteSpec& spec : SpriteTable)
    if (spec.id != SpriteBlank) Capture(game, spec);
}

void CaptureBlank(Game& game) { Capture(game, SpriteTable[SpriteBlank]); }
