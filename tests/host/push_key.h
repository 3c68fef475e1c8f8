#pragma once
#include <SDL.h>

#include <cstdint>

// Puts a key event in SDL's queue as the keyboard would; SDL_PushEvent is safe from any thread.
inline void PushKey(Uint32 type, SDL_Scancode code, uint16_t mod) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}
