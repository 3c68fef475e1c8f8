/*
 * Reads and changes Cells as pixels; columns and rows count from 1.
 */
#pragma once
#include "board/sprites.h"

struct Game;

int ProbeCell(const Game& game, int col, int row);
void StampCell(Game& game, SpriteId sprite, int col, int row, PutMode mode = PutMode::Copy);
void EraseCell(Game& game, int col, int row);
