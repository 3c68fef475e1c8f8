#pragma once

struct Game;

// One press of an arrow key; callers keep the man off the edge he would leave.
void MoveUp(Game& game);
void MoveDown(Game& game);
void MoveLeft(Game& game);
void MoveRight(Game& game);

// The tone of a step onto the next Cell, the man's and a creature's alike.
constexpr int StepHz = 100;
constexpr float StepTicks = 0.2f;
