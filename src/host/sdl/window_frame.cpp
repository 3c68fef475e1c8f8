#include "host/sdl/window_frame.h"

namespace {

// The frame's width left and height above the inside, as SDL reads them from the system;
// 0 where nobody frames the window or it is not known yet.
void FrameOffsets(SDL_Window* window, int& left, int& top) {
  int bottom = 0, right = 0;
  left = top = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) left = top = 0;
}

}  // namespace

void FramePlace(SDL_Window* window, int& x, int& y) {
  int left = 0, top = 0;
  FrameOffsets(window, left, top);
  SDL_GetWindowPosition(window, &x, &y);
  x -= left;
  y -= top;
}

void PlaceFrame(SDL_Window* window, int x, int y) {
  int left = 0, top = 0;
  FrameOffsets(window, left, top);
  SDL_SetWindowPosition(window, x + left, y + top);
}
