#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/keyboard.h"

// The physical keys of a keyboard as the hosts name them: by USB usage (keyboard page), which
// is what SDL's scancodes count, and by the name a browser gives in KeyboardEvent.code. One
// table for every host, so that a key means the same to the game in the window and in the page.
// Going by position keeps the layout of the real keyboard out of it.

enum class KeyRole : uint8_t {
  Typing,      // the main block: character from the PC's table, by Shift, Caps Lock, Ctrl, Alt
  Fixed,       // one code whatever the modifiers say
  Keypad,      // a digit with Num Lock on, an editing key (ASCII 0) with it off
  Fullscreen,  // F11: the host's own, never the game's
};

struct PhysicalKey {
  uint8_t usbUsage;  // 0x04 is A
  const char* code;  // KeyboardEvent.code, or nullptr when browsers give the key no name
  KeyRole role;
  Key key;  // Typing: {0, PC scan}; Fixed: the key; Keypad: the key with Num Lock on
};

struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
  bool capsLock = false, numLock = false;
};

// The table's entry, or nullptr for keys a PC has no code for (modifiers, locks, media keys).
const PhysicalKey* KeyByUsage(int usbUsage);
const PhysicalKey* KeyByCode(std::string_view code);

// Alt+Enter (either Enter) and F11 toggle fullscreen; they belong to the host.
bool IsFullscreenKey(const PhysicalKey& key, KeyModifiers mods);

// The keys a host takes for itself, whatever the PC would have made of them (PcKeyOf): a host
// looks here first, and these never reach the game nor a recorded session.
enum class HostKey : uint8_t {
  None,        // the game's
  Fullscreen,  // Alt+Enter, F11
  Help,        // F1: how to play, over the paused game
  Stats,       // F3: the games' history, over the paused game
  Rewind,      // F2, held: play goes back
  QuickSave,   // F5: the session so far into a save
  VolumeDown,  // F7
  VolumeUp,    // F8
  QuickLoad,   // F9: on from the latest save
  Scaling,     // F10: the next way of scaling
  Screenshot,  // F12
};
HostKey HostKeyOf(const PhysicalKey& key, KeyModifiers mods);

// What a PC with a US-layout enhanced keyboard would have put into the BIOS buffer for this
// key, or nothing (the host's own keys).
std::optional<Key> PcKeyOf(const PhysicalKey& key, KeyModifiers mods);
