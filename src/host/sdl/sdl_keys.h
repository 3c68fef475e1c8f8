#pragma once
#include <SDL.h>

#include <optional>

#include "host/keys/keycodes.h"
#include "pc/keyboard.h"

// What a PC with a US-layout enhanced keyboard would have put into the BIOS buffer for this
// key, or nothing (modifier keys, keys the PC has no code for, the window's own keys).
// Goes by the physical key, so the layout of the real keyboard does not matter.
std::optional<Key> PcKeyFor(const SDL_Keysym& sym);

// Alt+Enter and F11 toggle fullscreen; they belong to the window, never to the game.
bool IsFullscreenKey(const SDL_Keysym& sym);

// The keys the window takes for itself, whatever the PC would have made of them (the one key
// table's HostKey).
using WindowKey = HostKey;
WindowKey WindowKeyOf(const SDL_Keysym& sym);
