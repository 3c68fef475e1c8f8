/*
 * Looks an SDL key up by scancode in the shared key table and judges the entry with the modifiers
 * held; a key without an entry gives false, None or nothing.
 */
#include "host/sdl/sdl_keys.h"

#include "host/keys/keycodes.h"

namespace {

// SDL's scancodes are USB usages, so the one key table of every host answers for them.
KeyModifiers ModifiersOf(uint16_t mod) {
  // The Shift, Ctrl and Alt masks each span the left and right key, so either counts.
  return {.shift = (mod & KMOD_SHIFT) != 0,
          .ctrl = (mod & KMOD_CTRL) != 0,
          .alt = (mod & KMOD_ALT) != 0,
          .capsLock = (mod & KMOD_CAPS) != 0,
          .numLock = (mod & KMOD_NUM) != 0};
}

}  // namespace

bool IsFullscreenKey(const SDL_Keysym& sym) {
  const PhysicalKey* key = KeyByUsage(sym.scancode);
  // Calls the two-argument overload, not itself.
  return key && IsFullscreenKey(*key, ModifiersOf(sym.mod));
}

WindowKey WindowKeyOf(const SDL_Keysym& sym) {
  const PhysicalKey* key = KeyByUsage(sym.scancode);
  return key ? HostKeyOf(*key, ModifiersOf(sym.mod)) : WindowKey::None;
}

// SdlHost::HandleKey asks this only after WindowKeyOf gave None.
std::optional<Key> PcKeyFor(const SDL_Keysym& sym) {
  const PhysicalKey* key = KeyByUsage(sym.scancode);
  if (!key) return std::nullopt;
  return PcKeyOf(*key, ModifiersOf(sym.mod));
}
