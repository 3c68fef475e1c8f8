#pragma once
#include <SDL.h>

// The top-left corner of the window's frame, title bar and borders included: the place a start
// asks for, since a window manager puts the frame where a new window asks to be. SDL's own
// position is the inside's; remembering that moved the window by its frame at every start.
void FramePlace(SDL_Window* window, int& x, int& y);
// Moves the window so that its frame's corner is at (x, y), as far as its frame is known.
void PlaceFrame(SDL_Window* window, int x, int y);
