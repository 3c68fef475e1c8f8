#pragma once

struct Game;

// A shot reached the man: the loss animation, one man fewer, and a safe new Cell unless it
// was the last man (then EndReason is 2).
void LoseMan(Game& game);
