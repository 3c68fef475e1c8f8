#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/display.h"

struct Machine;

// The 80 x 25 text screen used before graphics mode: move the cursor, print with line feeds.
void TextLocate(Machine& m, int row, int col);
void TextPrint(Machine& m, std::string_view text, bool newLine);
void TextClear(Machine& m);
// Draws the text screen with the 8 x 8 font into 640 x 200 colour numbers.
void RenderTextScreen(const TextModeScreen& screen, std::span<uint8_t, ScreenWidth * ScreenHeight> out);
