#pragma once

// Every image captured from the sprite sheet, in capture order.
enum SpriteId : int {
  ImageLogo,
  ImageBanner1,
  ImageBanner2,
  SpriteMan,
  SpriteManLost3,
  SpriteManLost1,
  SpriteManLost2,
  SpriteBlock,
  SpriteCreature,
  SpriteBolt,
  SpriteGold,
  SpriteExit,
  SpriteHazardFire,
  SpriteHazardIdle,
  SpriteBonus,
  SpriteBlank,  // captured later, from the cleared screen
  SpriteCount,
};
