#pragma once
#include <string_view>

struct Machine;

// The game's window module, EWINDC: a framed window with a title and a shadow, drawn at once
// or exploding out from its middle.
void DrawWindow(Machine& m, int top, int left, int bottom, int right, int frameStyle, int fg, int bg,
                int explode, int shadow, int shadowFg, int shadowBg, int titleColour,
                std::string_view title);
