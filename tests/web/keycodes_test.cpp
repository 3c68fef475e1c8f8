// The one key table of the hosts: browser key names and USB usages to the PC's keys.
#include "host/keycodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "host/sdl/sdl_keys.h"

namespace {

std::string Show(const std::optional<Key>& k) {
  if (!k) return "none";
  return std::to_string(k->ascii) + "/" + std::to_string(k->scan);
}

std::optional<Key> ForCode(const char* code, KeyModifiers mods) {
  const PhysicalKey* key = KeyByCode(code);
  return key ? PcKeyOf(*key, mods) : std::nullopt;
}

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCaps{.capsLock = true};
constexpr KeyModifiers kCapsShift{.shift = true, .capsLock = true};
constexpr KeyModifiers kNum{.numLock = true};
constexpr KeyModifiers kNumShift{.shift = true, .numLock = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};

struct Case {
  const char* code;
  KeyModifiers mods;
  std::optional<Key> want;
};

const Case kCases[] = {
    // Letters: Shift and Caps Lock each turn the case, together they cancel.
    {"KeyA", kNone, Key{'a', 30}},
    {"KeyA", kShift, Key{'A', 30}},
    {"KeyQ", kCaps, Key{'Q', 16}},
    {"KeyQ", kCapsShift, Key{'q', 16}},
    {"KeyZ", kNum, Key{'z', 44}},
    {"KeyY", kShift, Key{'Y', 21}},
    {"KeyM", kNone, Key{'m', 50}},
    {"KeyA", kCtrl, Key{1, 30}},
    {"KeyZ", kCtrl, Key{26, 44}},
    {"KeyP", kAlt, Key{0, 25}},
    // Digits and punctuation of a US layout; Caps Lock does not shift them.
    {"Digit1", kNone, Key{'1', 2}},
    {"Digit0", kNone, Key{'0', 11}},
    {"Digit2", kShift, Key{'@', 3}},
    {"Digit5", kCaps, Key{'5', 6}},
    {"Minus", kNone, Key{'-', 12}},
    {"Equal", kShift, Key{'+', 13}},
    {"BracketLeft", kNone, Key{'[', 26}},
    {"BracketRight", kShift, Key{'}', 27}},
    {"Semicolon", kNone, Key{';', 39}},
    {"Quote", kShift, Key{'"', 40}},
    {"Backquote", kNone, Key{'`', 41}},
    {"Backslash", kNone, Key{'\\', 43}},
    {"Comma", kShift, Key{'<', 51}},
    {"Period", kNone, Key{'.', 52}},
    {"Slash", kShift, Key{'?', 53}},
    // Control keys of the main block.
    {"Enter", kNone, Key{13, 28}},
    {"Backspace", kNone, Key{8, 14}},
    {"Tab", kNone, Key{9, 15}},
    {"Tab", kShift, Key{0, 15}},
    {"Escape", kNone, Key{27, 1}},
    {"Space", kNone, Key{32, 57}},
    // The cursor block: ASCII 224 whatever Num Lock and Shift say.
    {"ArrowUp", kNone, Key{224, 72}},
    {"ArrowDown", kNum, Key{224, 80}},
    {"ArrowLeft", kShift, Key{224, 75}},
    {"ArrowRight", kNone, Key{224, 77}},
    {"Home", kNone, Key{224, 71}},
    {"End", kNone, Key{224, 79}},
    {"PageUp", kNone, Key{224, 73}},
    {"PageDown", kNone, Key{224, 81}},
    {"Insert", kNone, Key{224, 82}},
    {"Delete", kNone, Key{224, 83}},
    // The keypad: editing keys with Num Lock off, digits with it on, Shift turns it over.
    {"Numpad8", kNone, Key{0, 72}},
    {"Numpad2", kNone, Key{0, 80}},
    {"Numpad4", kNone, Key{0, 75}},
    {"Numpad6", kNone, Key{0, 77}},
    {"Numpad7", kNone, Key{0, 71}},
    {"Numpad0", kNone, Key{0, 82}},
    {"NumpadDecimal", kNone, Key{0, 83}},
    {"Numpad8", kNum, Key{'8', 72}},
    {"Numpad5", kNum, Key{'5', 76}},
    {"Numpad1", kNum, Key{'1', 79}},
    {"Numpad9", kNum, Key{'9', 73}},
    {"Numpad3", kNum, Key{'3', 81}},
    {"NumpadDecimal", kNum, Key{'.', 83}},
    {"Numpad8", kNumShift, Key{0, 72}},
    {"Numpad6", kShift, Key{'6', 77}},
    {"NumpadEnter", kNone, Key{13, 224}},
    {"NumpadAdd", kNone, Key{'+', 78}},
    {"NumpadSubtract", kNum, Key{'-', 74}},
    {"NumpadMultiply", kNone, Key{'*', 55}},
    {"NumpadDivide", kNone, Key{'/', 224}},
    // Function keys.
    {"F1", kNone, Key{0, 59}},
    {"F5", kNone, Key{0, 63}},
    {"F10", kNone, Key{0, 68}},
    {"F12", kNone, Key{0, 134}},
    // The host's own keys never reach the game.
    {"F11", kNone, std::nullopt},
    {"F11", kShift, std::nullopt},
    {"Enter", kAlt, std::nullopt},
    {"NumpadEnter", kAlt, std::nullopt},
    // Keys a PC gives no code for, and names no browser sends.
    {"ShiftLeft", kShift, std::nullopt},
    {"ControlRight", kCtrl, std::nullopt},
    {"CapsLock", kNone, std::nullopt},
    {"MetaLeft", kNone, std::nullopt},
    {"NumLock", kNone, std::nullopt},
    {"IntlBackslash", kNone, std::nullopt},
    {"", kNone, std::nullopt},
    {"keya", kNone, std::nullopt},
    {"KeyA ", kNone, std::nullopt},
};

TEST(KeyCodes, BrowserNamesMapLikeAUsEnhancedKeyboard) {
  for (const Case& c : kCases)
    EXPECT_EQ(Show(ForCode(c.code, c.mods)), Show(c.want))
        << c.code << " shift " << c.mods.shift << " caps " << c.mods.capsLock << " num "
        << c.mods.numLock << " ctrl " << c.mods.ctrl << " alt " << c.mods.alt;
}

TEST(KeyCodes, FullscreenKeysAreAltEnterAndF11Only) {
  const struct {
    const char* code;
    KeyModifiers mods;
    bool want;
  } cases[] = {
      {"F11", kNone, true},    {"Enter", kAlt, true},   {"NumpadEnter", kAlt, true},
      {"Enter", kNone, false}, {"Enter", kCtrl, false}, {"F12", kNone, false},
      {"KeyX", kAlt, false},   {"Space", kAlt, false},
  };
  for (const auto& c : cases) {
    const PhysicalKey* key = KeyByCode(c.code);
    ASSERT_NE(key, nullptr) << c.code;
    EXPECT_EQ(IsFullscreenKey(*key, c.mods), c.want) << c.code << " alt " << c.mods.alt;
  }
}

TEST(KeyCodes, TheHostsOwnKeysWhateverTheModifiers) {
  const struct {
    const char* code;
    KeyModifiers mods;
    HostKey want;
  } cases[] = {
      {"F1", kNone, HostKey::Help},         {"F1", kShift, HostKey::Help},
      {"F7", kNone, HostKey::VolumeDown},   {"F8", kCtrl, HostKey::VolumeUp},
      {"F10", kNone, HostKey::Scaling},     {"F11", kNone, HostKey::Fullscreen},
      {"Enter", kAlt, HostKey::Fullscreen}, {"F12", kNone, HostKey::Screenshot},
      {"F2", kNone, HostKey::Rewind},       {"F6", kNone, HostKey::None},
      {"F5", kCtrl, HostKey::QuickSave},    {"F9", kNone, HostKey::QuickLoad},
      {"F3", kNone, HostKey::None},         {"Enter", kNone, HostKey::None},
      {"KeyH", kNone, HostKey::None},       {"Numpad1", kNum, HostKey::None},
  };
  for (const auto& c : cases) {
    const PhysicalKey* key = KeyByCode(c.code);
    ASSERT_NE(key, nullptr) << c.code;
    EXPECT_EQ(static_cast<int>(HostKeyOf(*key, c.mods)), static_cast<int>(c.want)) << c.code;
  }
}

TEST(KeyCodes, EveryKeyHasOneUsageAndOneName) {
  std::set<std::string> names;
  std::set<int> usages;
  for (int usage = 0; usage < 256; ++usage) {
    const PhysicalKey* key = KeyByUsage(usage);
    if (!key) continue;
    EXPECT_EQ(key->usbUsage, usage);
    EXPECT_TRUE(usages.insert(usage).second) << usage;
    if (!key->code) continue;
    EXPECT_TRUE(names.insert(key->code).second) << key->code;
    EXPECT_EQ(KeyByCode(key->code), key) << key->code;
  }
  // The typing block, the function keys, the cursor block and the keypad.
  EXPECT_EQ(usages.size(), 91u);
}

// SDL's scancodes are the USB usages: the window reads the same table, so both hosts give the
// game the same key for the same physical key under every combination of modifiers.
TEST(KeyCodes, TheWindowGivesTheSameKeys) {
  struct Mods {
    uint16_t sdl;
    KeyModifiers mods;
  };
  const Mods combos[] = {
      {KMOD_NONE, kNone},
      {KMOD_LSHIFT, kShift},
      {KMOD_CAPS, kCaps},
      {KMOD_CAPS | KMOD_RSHIFT, kCapsShift},
      {KMOD_NUM, kNum},
      {KMOD_NUM | KMOD_LSHIFT, kNumShift},
      {KMOD_LCTRL, kCtrl},
      {KMOD_RALT, kAlt},
      {KMOD_LALT | KMOD_LSHIFT, KeyModifiers{.shift = true, .alt = true}},
  };
  int compared = 0;
  for (int usage = 0; usage < SDL_NUM_SCANCODES; ++usage) {
    for (const Mods& m : combos) {
      SDL_Keysym sym{};
      sym.scancode = static_cast<SDL_Scancode>(usage);
      sym.mod = m.sdl;
      const PhysicalKey* key = KeyByUsage(usage);
      const std::optional<Key> shared = key ? PcKeyOf(*key, m.mods) : std::nullopt;
      EXPECT_EQ(Show(shared), Show(PcKeyFor(sym))) << "usage " << usage << " mod " << m.sdl;
      EXPECT_EQ(key && IsFullscreenKey(*key, m.mods), IsFullscreenKey(sym)) << "usage " << usage;
      compared += shared.has_value();
    }
  }
  EXPECT_GT(compared, 90 * 8);
}

}  // namespace
