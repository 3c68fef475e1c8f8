#pragma once
#include <cstdint>
#include <string_view>

struct Machine;

// Texts are bytes of the PC character set (code page 437).
void PrintAt(Machine& m, std::string_view text, int row, int col, int fg, int bg);
void PrintAtPixel(Machine& m, std::string_view text, int x, int y, int fg, int bg);
