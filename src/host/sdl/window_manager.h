#pragma once
#include <SDL.h>

// Whether something manages the window: a compositor, or an X window manager that takes
// fullscreen requests (EWMH). On a bare X server nobody does: a request for fullscreen goes
// unheard while SDL takes the window to be as large as the display, and draws for that size.
bool HasWindowManager(SDL_Window* window);
