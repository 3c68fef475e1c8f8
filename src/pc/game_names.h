#pragma once
#include "pc/keyboard.h"

// The names the game and its hosts share, said once here and read by all who name them: the
// game's files and the keys it knows by code.

// The picture files the game reads from its folder: the sprite sheet, the title's logo with it,
// and the level map.
constexpr const char* SpriteSheetFileName = "DELVORIX.OVL";
constexpr const char* LevelMapFileName = "DELVORIX.OV1";
constexpr const char* PictureFileNames[] = {SpriteSheetFileName, LevelMapFileName};
// The top ten, and the name a damaged one is set aside under (with .1, .2 ... when taken).
constexpr const char* ScoreFileName = "DELVORIX.SCR";
constexpr const char* SetAsideFileName = "DELVORIX.BAD";

// The cursor block: ASCII 224 with the keypad's scan code.
constexpr Key ArrowUp{224, 72}, ArrowDown{224, 80}, ArrowLeft{224, 75}, ArrowRight{224, 77};
constexpr Key EnterKey{13, 28}, EscapeKey{27, 1};
