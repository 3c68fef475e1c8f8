#pragma once

struct Game;

// One press of an arrow key; callers keep the man off the edge he would leave.
void MoveUp(Game& game);
void MoveDown(Game& game);
void MoveLeft(Game& game);
void MoveRight(Game& game);
