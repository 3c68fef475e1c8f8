#pragma once

struct Game;

// The tune, the exit blinking into view on an empty Cell, the hazards calmed.
void ShowExit(Game& game);
