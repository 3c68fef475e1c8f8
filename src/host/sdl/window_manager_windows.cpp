#include "host/sdl/window_manager.h"

// Windows' desktop manages every window: fullscreen is always heard.
bool HasWindowManager(SDL_Window*) { return true; }
