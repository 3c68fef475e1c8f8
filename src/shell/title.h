#pragma once

struct Game;

// The title sequence, from the blue page shown while the sprite sheet loads to the black
// screen the first game starts from. Captures every Sprite on the way.
void ShowTitle(Game& game);
