/*
 * Declares the call that draws a framed text window, optionally growing into place.
 */
#pragma once
#include <string_view>

struct Machine;

void DrawWindow(Machine& m, int top, int left, int bottom, int right, int frameStyle, int fg, int bg,
                int explode, int shadow, int shadowFg, int shadowBg, int titleColour,
                std::string_view title);
