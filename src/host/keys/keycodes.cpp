/*
 * Turns a physical key and the modifiers held with it into either a host command or the character
 * and scan code a PC would give. A caller finds the key's row in KeyTable by USB usage or by code
 * name, then passes that row to HostKeyOf and PcKeyOf. The row's role decides how PcKeyOf treats
 * it. The two answers are independent: F1 is HostKey::Help and still has the PC key {0, 59}, so
 * the caller settles which one counts. The tables are constant and nothing is remembered between
 * calls.
 */
#include "host/keys/keycodes.h"

#include "pc/pckeys.h"

namespace {

using enum KeyRole;

// The character stays 0 here because TypingKey works it out from the scan code and the modifiers;
// only the scan code of a Typing row is read.
constexpr Key Scan(uint8_t pcScan) { return Key{0, pcScan}; }

// Each usage and each code name appears once, so the order of the rows doesn't matter to the
// searches. A Fixed row's key is handed out as it stands, whatever the modifiers, while a Keypad
// row holds the digit form, which PcKeyOf may strip to its scan code. A row without a code name
// can be found by usage only.
constexpr PhysicalKey KeyTable[] = {
    // The typing block; its characters come from the PC's own table.
    {0x04, "KeyA", Typing, Scan(30)},
    {0x05, "KeyB", Typing, Scan(48)},
    {0x06, "KeyC", Typing, Scan(46)},
    {0x07, "KeyD", Typing, Scan(32)},
    {0x08, "KeyE", Typing, Scan(18)},
    {0x09, "KeyF", Typing, Scan(33)},
    {0x0A, "KeyG", Typing, Scan(34)},
    {0x0B, "KeyH", Typing, Scan(35)},
    {0x0C, "KeyI", Typing, Scan(23)},
    {0x0D, "KeyJ", Typing, Scan(36)},
    {0x0E, "KeyK", Typing, Scan(37)},
    {0x0F, "KeyL", Typing, Scan(38)},
    {0x10, "KeyM", Typing, Scan(50)},
    {0x11, "KeyN", Typing, Scan(49)},
    {0x12, "KeyO", Typing, Scan(24)},
    {0x13, "KeyP", Typing, Scan(25)},
    {0x14, "KeyQ", Typing, Scan(16)},
    {0x15, "KeyR", Typing, Scan(19)},
    {0x16, "KeyS", Typing, Scan(31)},
    {0x17, "KeyT", Typing, Scan(20)},
    {0x18, "KeyU", Typing, Scan(22)},
    {0x19, "KeyV", Typing, Scan(47)},
    {0x1A, "KeyW", Typing, Scan(17)},
    {0x1B, "KeyX", Typing, Scan(45)},
    {0x1C, "KeyY", Typing, Scan(21)},
    {0x1D, "KeyZ", Typing, Scan(44)},
    {0x1E, "Digit1", Typing, Scan(2)},
    {0x1F, "Digit2", Typing, Scan(3)},
    {0x20, "Digit3", Typing, Scan(4)},
    {0x21, "Digit4", Typing, Scan(5)},
    {0x22, "Digit5", Typing, Scan(6)},
    {0x23, "Digit6", Typing, Scan(7)},
    {0x24, "Digit7", Typing, Scan(8)},
    {0x25, "Digit8", Typing, Scan(9)},
    {0x26, "Digit9", Typing, Scan(10)},
    {0x27, "Digit0", Typing, Scan(11)},
    {0x28, "Enter", Typing, Scan(28)},
    {0x29, "Escape", Typing, Scan(1)},
    {0x2A, "Backspace", Typing, Scan(14)},
    {0x2B, "Tab", Typing, Scan(15)},
    {0x2C, "Space", Typing, Scan(57)},
    {0x2D, "Minus", Typing, Scan(12)},
    {0x2E, "Equal", Typing, Scan(13)},
    {0x2F, "BracketLeft", Typing, Scan(26)},
    {0x30, "BracketRight", Typing, Scan(27)},
    {0x31, "Backslash", Typing, Scan(43)},
    // The key beside Enter on an international keyboard; browsers report it as Backslash.
    {0x32, nullptr, Typing, Scan(43)},
    {0x33, "Semicolon", Typing, Scan(39)},
    {0x34, "Quote", Typing, Scan(40)},
    {0x35, "Backquote", Typing, Scan(41)},
    {0x36, "Comma", Typing, Scan(51)},
    {0x37, "Period", Typing, Scan(52)},
    {0x38, "Slash", Typing, Scan(53)},
    // Function keys; F11 is the host's.
    {0x3A, "F1", Fixed, {0, 59}},
    {0x3B, "F2", Fixed, {0, 60}},
    {0x3C, "F3", Fixed, {0, 61}},
    {0x3D, "F4", Fixed, {0, 62}},
    {0x3E, "F5", Fixed, {0, 63}},
    {0x3F, "F6", Fixed, {0, 64}},
    {0x40, "F7", Fixed, {0, 65}},
    {0x41, "F8", Fixed, {0, 66}},
    {0x42, "F9", Fixed, {0, 67}},
    {0x43, "F10", Fixed, {0, 68}},
    {0x44, "F11", Fullscreen, {}},
    {0x45, "F12", Fixed, {0, 134}},
    // The separate cursor block of the enhanced keyboard.
    {0x49, "Insert", Fixed, {224, 82}},
    {0x4A, "Home", Fixed, {224, 71}},
    {0x4B, "PageUp", Fixed, {224, 73}},
    {0x4C, "Delete", Fixed, {224, 83}},
    {0x4D, "End", Fixed, {224, 79}},
    {0x4E, "PageDown", Fixed, {224, 81}},
    {0x4F, "ArrowRight", Fixed, ArrowRight},
    {0x50, "ArrowLeft", Fixed, ArrowLeft},
    {0x51, "ArrowDown", Fixed, ArrowDown},
    {0x52, "ArrowUp", Fixed, ArrowUp},
    // The keypad keys that are no digits.
    {0x54, "NumpadDivide", Fixed, {'/', 224}},
    {0x55, "NumpadMultiply", Fixed, {'*', 55}},
    {0x56, "NumpadSubtract", Fixed, {'-', 74}},
    {0x57, "NumpadAdd", Fixed, {'+', 78}},
    {0x58, "NumpadEnter", Fixed, {13, 224}},
    // The keypad's digits.
    {0x59, "Numpad1", Keypad, {'1', 79}},
    {0x5A, "Numpad2", Keypad, {'2', 80}},
    {0x5B, "Numpad3", Keypad, {'3', 81}},
    {0x5C, "Numpad4", Keypad, {'4', 75}},
    {0x5D, "Numpad5", Keypad, {'5', 76}},
    {0x5E, "Numpad6", Keypad, {'6', 77}},
    {0x5F, "Numpad7", Keypad, {'7', 71}},
    {0x60, "Numpad8", Keypad, {'8', 72}},
    {0x61, "Numpad9", Keypad, {'9', 73}},
    {0x62, "Numpad0", Keypad, {'0', 82}},
    {0x63, "NumpadDecimal", Keypad, {'.', 83}},
};

// These must match the usages of the Enter and NumpadEnter rows above, or Alt+Enter would no
// longer be recognised.
constexpr uint8_t UsageEnter = 0x28, UsageKeypadEnter = 0x58;

// The function keys the hosts keep, by USB usage, whatever the modifiers.
constexpr struct {
  uint8_t usbUsage;
  HostKey key;
} HostKeyTable[] = {
    {0x3A, HostKey::Help},       {0x3B, HostKey::Rewind},     {0x3C, HostKey::Stats},
    {0x3E, HostKey::QuickSave},
    {0x40, HostKey::VolumeDown}, {0x41, HostKey::VolumeUp},   {0x42, HostKey::QuickLoad},
    {0x43, HostKey::Scaling},    {0x44, HostKey::Fullscreen}, {0x45, HostKey::Screenshot},
};

// For letters Alt wins over Ctrl, and Ctrl over Shift and Caps Lock. Gives none when MainKey knows
// no such scan code.
std::optional<Key> TypingKey(uint8_t pcScan, KeyModifiers mods) {
  const PcKey* key = MainKey(pcScan);
  if (!key) return std::nullopt;
  const bool letter = key->normal >= 'a' && key->normal <= 'z';
  if (letter) {
    if (mods.alt) return Key{0, pcScan};
    // Letters become control codes 1 to 26: for 'c', 'c' - 'a' + 1 = 3.
    if (mods.ctrl) return Key{static_cast<uint8_t>(key->normal - 'a' + 1), pcScan};
    // Shift and Caps Lock cancel each other, so both together give the small letter.
    const bool upper = mods.shift != mods.capsLock;
    return Key{upper ? key->shifted : key->normal, pcScan};
  }
  // Digits, signs and the other keys heed Shift alone; Caps Lock, Ctrl and Alt change nothing
  // here.
  return Key{mods.shift ? key->shifted : key->normal, pcScan};
}

}  // namespace

// The pointer leads into the constant table, so it stays valid and must not be freed. The usage is
// compared as an int: 0x104 matches nothing rather than being cut down to 0x04.
const PhysicalKey* KeyByUsage(int usbUsage) {
  for (const PhysicalKey& k : KeyTable)
    if (k.usbUsage == usbUsage) return &k;
  return nullptr;
}

// Rows with a null code are skipped first, since comparing a string_view with a null pointer is
// undefined.
const PhysicalKey* KeyByCode(std::string_view code) {
  for (const PhysicalKey& k : KeyTable)
    if (k.code && code == k.code) return &k;
  return nullptr;
}

// Both HostKeyOf and PcKeyOf ask this before anything else, so Alt with either Enter switches the
// screen and never yields a PC Enter as well.
bool IsFullscreenKey(const PhysicalKey& key, KeyModifiers mods) {
  if (key.role == Fullscreen) return true;
  const bool enter = key.usbUsage == UsageEnter || key.usbUsage == UsageKeypadEnter;
  return enter && mods.alt;
}

HostKey HostKeyOf(const PhysicalKey& key, KeyModifiers mods) {
  if (IsFullscreenKey(key, mods)) return HostKey::Fullscreen;
  for (const auto& k : HostKeyTable)
    if (k.usbUsage == key.usbUsage) return k.key;
  return HostKey::None;
}

std::optional<Key> PcKeyOf(const PhysicalKey& key, KeyModifiers mods) {
  if (IsFullscreenKey(key, mods)) return std::nullopt;
  switch (key.role) {
    case Typing:
      return TypingKey(key.key.scan, mods);
    case Fixed:
      return key.key;
    // With Num Lock on, Numpad7 gives {'7', 71}; with Shift held too it gives {0, 71}, the bare
    // scan code that stands for the cursor key.
    case Keypad:
      // Shift turns the keypad the other way, as on the PC.
      return mods.numLock != mods.shift ? key.key : Key{0, key.key.scan};
    // IsFullscreenKey has already sent these keys back at the top.
    case Fullscreen:
      break;
  }
  return std::nullopt;
}
