#pragma once

struct Game;

// After anything moved: the hazards, then each creature, look for the man and shoot.
void DangerCheck(Game& game);
