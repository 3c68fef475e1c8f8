#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/game_names.h"
#include "pc/keyboard.h"

// The keys of a PC keyboard with a US layout, as the BIOS reports them.
struct PcKey {
  uint8_t scan;
  uint8_t normal;   // ASCII without Shift (0 for keys without one)
  uint8_t shifted;  // ASCII with Shift
  const char* name;  // script name for keys that are not a printable character, else nullptr
};

// The main block's key for a scan code (1..88), or nullptr.
const PcKey* MainKey(uint8_t scan);
// The key that types a printable character (32..126) on a US layout, with Shift as needed.
std::optional<Key> KeyForChar(char c);
// Names of session scripts: "up", "enter", "f1", "kp8", "y", "Y", "7", ".", or raw "a/s".
std::optional<Key> KeyFromName(std::string_view name);
std::string KeyName(Key key);
