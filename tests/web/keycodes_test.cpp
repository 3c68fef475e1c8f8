// The one key table of the hosts: browser key names and USB usages to the PC's keys.
#include "host/keys/keycodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "host/sdl/sdl_keys.h"

namespace {

// Turns a key into text so that a failure shows both numbers: Key{'a', 30} reads "97/30".
std::string Show(const std::optional<Key>& k) {
  if (!k) return "none";
  return std::to_string(k->ascii) + "/" + std::to_string(k->scan);
}

// Gives none both for a name that is not in the table and for a key without a PC code, so a test
// that must tell these apart calls KeyByCode itself.
std::optional<Key> ForCode(const char* code, KeyModifiers mods) {
  const PhysicalKey* key = KeyByCode(code);
  return key ? PcKeyOf(*key, mods) : std::nullopt;
}

constexpr KeyModifiers NoMods{};
constexpr KeyModifiers ShiftHeld{.shift = true};
constexpr KeyModifiers CapsOn{.capsLock = true};
constexpr KeyModifiers CapsShift{.shift = true, .capsLock = true};
constexpr KeyModifiers NumOn{.numLock = true};
constexpr KeyModifiers NumShift{.shift = true, .numLock = true};
constexpr KeyModifiers CtrlHeld{.ctrl = true};
constexpr KeyModifiers AltHeld{.alt = true};

// An empty `want` means the game must receive nothing for this key.
struct Case {
  const char* code;
  KeyModifiers mods;
  std::optional<Key> want;
};

// Each row gives ASCII and scan code. Ctrl with a letter gives its place in the alphabet, so
// Ctrl+Z is 26; Alt+P gives ASCII 0 and keeps the scan code. The arrows and the keypad share scan
// codes and differ in ASCII: ArrowUp is 224/72, Numpad8 is 0/72 with Num Lock off and '8'/72 with
// it on. Names match exactly, so "keya" and "KeyA " find nothing.
const Case Cases[] = {
    // Letters: Shift and Caps Lock each turn the case, together they cancel.
    {"KeyA", NoMods, Key{'a', 30}},
    {"KeyA", ShiftHeld, Key{'A', 30}},
    {"KeyQ", CapsOn, Key{'Q', 16}},
    {"KeyQ", CapsShift, Key{'q', 16}},
    {"KeyZ", NumOn, Key{'z', 44}},
    {"KeyY", ShiftHeld, Key{'Y', 21}},
    {"KeyM", NoMods, Key{'m', 50}},
    {"KeyA", CtrlHeld, Key{1, 30}},
    {"KeyZ", CtrlHeld, Key{26, 44}},
    {"KeyP", AltHeld, Key{0, 25}},
    // Digits and punctuation of a US layout; Caps Lock does not shift them.
    {"Digit1", NoMods, Key{'1', 2}},
    {"Digit0", NoMods, Key{'0', 11}},
    {"Digit2", ShiftHeld, Key{'@', 3}},
    {"Digit5", CapsOn, Key{'5', 6}},
    {"Minus", NoMods, Key{'-', 12}},
    {"Equal", ShiftHeld, Key{'+', 13}},
    {"BracketLeft", NoMods, Key{'[', 26}},
    {"BracketRight", ShiftHeld, Key{'}', 27}},
    {"Semicolon", NoMods, Key{';', 39}},
    {"Quote", ShiftHeld, Key{'"', 40}},
    {"Backquote", NoMods, Key{'`', 41}},
    {"Backslash", NoMods, Key{'\\', 43}},
    {"Comma", ShiftHeld, Key{'<', 51}},
    {"Period", NoMods, Key{'.', 52}},
    {"Slash", ShiftHeld, Key{'?', 53}},
    // Control keys of the main block.
    {"Enter", NoMods, Key{13, 28}},
    {"Backspace", NoMods, Key{8, 14}},
    {"Tab", NoMods, Key{9, 15}},
    {"Tab", ShiftHeld, Key{0, 15}},
    {"Escape", NoMods, Key{27, 1}},
    {"Space", NoMods, Key{32, 57}},
    // The cursor block: ASCII 224 whatever Num Lock and Shift say.
    {"ArrowUp", NoMods, Key{224, 72}},
    {"ArrowDown", NumOn, Key{224, 80}},
    {"ArrowLeft", ShiftHeld, Key{224, 75}},
    {"ArrowRight", NoMods, Key{224, 77}},
    {"Home", NoMods, Key{224, 71}},
    {"End", NoMods, Key{224, 79}},
    {"PageUp", NoMods, Key{224, 73}},
    {"PageDown", NoMods, Key{224, 81}},
    {"Insert", NoMods, Key{224, 82}},
    {"Delete", NoMods, Key{224, 83}},
    // The keypad: editing keys with Num Lock off, digits with it on, Shift turns it over.
    {"Numpad8", NoMods, Key{0, 72}},
    {"Numpad2", NoMods, Key{0, 80}},
    {"Numpad4", NoMods, Key{0, 75}},
    {"Numpad6", NoMods, Key{0, 77}},
    {"Numpad7", NoMods, Key{0, 71}},
    {"Numpad0", NoMods, Key{0, 82}},
    {"NumpadDecimal", NoMods, Key{0, 83}},
    {"Numpad8", NumOn, Key{'8', 72}},
    {"Numpad5", NumOn, Key{'5', 76}},
    {"Numpad1", NumOn, Key{'1', 79}},
    {"Numpad9", NumOn, Key{'9', 73}},
    {"Numpad3", NumOn, Key{'3', 81}},
    {"NumpadDecimal", NumOn, Key{'.', 83}},
    {"Numpad8", NumShift, Key{0, 72}},
    {"Numpad6", ShiftHeld, Key{'6', 77}},
    {"NumpadEnter", NoMods, Key{13, 224}},
    {"NumpadAdd", NoMods, Key{'+', 78}},
    {"NumpadSubtract", NumOn, Key{'-', 74}},
    {"NumpadMultiply", NoMods, Key{'*', 55}},
    {"NumpadDivide", NoMods, Key{'/', 224}},
    // Function keys.
    {"F1", NoMods, Key{0, 59}},
    {"F5", NoMods, Key{0, 63}},
    {"F10", NoMods, Key{0, 68}},
    {"F12", NoMods, Key{0, 134}},
    // The host's own keys never reach the game.
    {"F11", NoMods, std::nullopt},
    {"F11", ShiftHeld, std::nullopt},
    {"Enter", AltHeld, std::nullopt},
    {"NumpadEnter", AltHeld, std::nullopt},
    // Keys a PC gives no code for, and names no browser sends.
    {"ShiftLeft", ShiftHeld, std::nullopt},
    {"ControlRight", CtrlHeld, std::nullopt},
    {"CapsLock", NoMods, std::nullopt},
    {"MetaLeft", NoMods, std::nullopt},
    {"NumLock", NoMods, std::nullopt},
    {"IntlBackslash", NoMods, std::nullopt},
    {"", NoMods, std::nullopt},
    {"keya", NoMods, std::nullopt},
    {"KeyA ", NoMods, std::nullopt},
};

TEST(KeyCodes, BrowserNamesMapLikeAUsEnhancedKeyboard) {
  // The modifiers go into the message because the same name stands in several rows.
  for (const Case& c : Cases)
    EXPECT_EQ(Show(ForCode(c.code, c.mods)), Show(c.want))
        << c.code << " shift " << c.mods.shift << " caps " << c.mods.capsLock << " num "
        << c.mods.numLock << " ctrl " << c.mods.ctrl << " alt " << c.mods.alt;
}

TEST(KeyCodes, FullscreenKeysAreAltEnterAndF11Only) {
  // The false rows keep the rule narrow: Enter needs Alt, not Ctrl, and Alt alone does not make
  // KeyX or Space a fullscreen key.
  const struct {
    const char* code;
    KeyModifiers mods;
    bool want;
  } cases[] = {
      {"F11", NoMods, true},    {"Enter", AltHeld, true},   {"NumpadEnter", AltHeld, true},
      {"Enter", NoMods, false}, {"Enter", CtrlHeld, false}, {"F12", NoMods, false},
      {"KeyX", AltHeld, false}, {"Space", AltHeld, false},
  };
  for (const auto& c : cases) {
    const PhysicalKey* key = KeyByCode(c.code);
    // Ends the test on an unknown name, since the next line dereferences the pointer.
    ASSERT_NE(key, nullptr) << c.code;
    EXPECT_EQ(IsFullscreenKey(*key, c.mods), c.want) << c.code << " alt " << c.mods.alt;
  }
}

TEST(KeyCodes, TheHostsOwnKeysWhateverTheModifiers) {
  // HostKeyOf and PcKeyOf answer separately: F1 is Help here and still gives the game's 0/59 in
  // Cases, while F11 and Alt+Enter give the game none. Most rows need no modifier; Enter is a host
  // key with Alt and none without.
  const struct {
    const char* code;
    KeyModifiers mods;
    HostKey want;
  } cases[] = {
      {"F1", NoMods, HostKey::Help},           {"F1", ShiftHeld, HostKey::Help},
      {"F7", NoMods, HostKey::VolumeDown},     {"F8", CtrlHeld, HostKey::VolumeUp},
      {"F10", NoMods, HostKey::Scaling},       {"F11", NoMods, HostKey::Fullscreen},
      {"Enter", AltHeld, HostKey::Fullscreen}, {"F12", NoMods, HostKey::Screenshot},
      {"F2", NoMods, HostKey::Rewind},         {"F6", NoMods, HostKey::None},
      {"F5", CtrlHeld, HostKey::QuickSave},    {"F9", NoMods, HostKey::QuickLoad},
      {"F3", NoMods, HostKey::Stats},          {"Enter", NoMods, HostKey::None},
      {"KeyH", NoMods, HostKey::None},         {"Numpad1", NumOn, HostKey::None},
  };
  for (const auto& c : cases) {
    const PhysicalKey* key = KeyByCode(c.code);
    ASSERT_NE(key, nullptr) << c.code;
    // Compared as int, so a failure prints plain numbers for the enum.
    EXPECT_EQ(static_cast<int>(HostKeyOf(*key, c.mods)), static_cast<int>(c.want)) << c.code;
  }
}

TEST(KeyCodes, EveryKeyHasOneUsageAndOneName) {
  std::set<std::string> names;
  std::set<int> usages;
  for (int usage = 0; usage < 256; ++usage) {
    const PhysicalKey* key = KeyByUsage(usage);
    // Usages without a key are gaps in the table and are passed over.
    if (!key) continue;
    EXPECT_EQ(key->usbUsage, usage);
    EXPECT_TRUE(usages.insert(usage).second) << usage;
    // A key may have a usage but no browser name. It still counts in the total below, but has no
    // name to check.
    if (!key->code) continue;
    EXPECT_TRUE(names.insert(key->code).second) << key->code;
    // Compares pointers: looking up by name must reach the very entry that the usage reached, not
    // an equal copy.
    EXPECT_EQ(KeyByCode(key->code), key) << key->code;
  }
  // The typing block, the function keys, the cursor block and the keypad.
  EXPECT_EQ(usages.size(), 91u);
}

// SDL's scancodes are the USB usages: the window reads the same table, so both hosts give the
// game the same key for the same physical key under every combination of modifiers.
TEST(KeyCodes, TheWindowGivesTheSameKeys) {
  // One modifier state written twice, as SDL's bit mask and as the shared table's flags. A row
  // whose halves disagree would make the two lookups differ for no fault of theirs.
  struct Mods {
    uint16_t sdl;
    KeyModifiers mods;
  };
  // Left and right variants are mixed, so that either Shift and either Alt must count as held. The
  // last row adds two modifiers at once, which Cases does not try.
  const Mods combos[] = {
      {KMOD_NONE, NoMods},
      {KMOD_LSHIFT, ShiftHeld},
      {KMOD_CAPS, CapsOn},
      {KMOD_CAPS | KMOD_RSHIFT, CapsShift},
      {KMOD_NUM, NumOn},
      {KMOD_NUM | KMOD_LSHIFT, NumShift},
      {KMOD_LCTRL, CtrlHeld},
      {KMOD_RALT, AltHeld},
      {KMOD_LALT | KMOD_LSHIFT, KeyModifiers{.shift = true, .alt = true}},
  };
  int compared = 0;
  // Runs through all of SDL's scancodes, more than the 256 usages tried above, so KeyByUsage must
  // cope with numbers beyond the table.
  for (int usage = 0; usage < SDL_NUM_SCANCODES; ++usage) {
    for (const Mods& m : combos) {
      // Everything but scancode and modifiers stays zero, so the window's answer can't rest on
      // SDL's layout-dependent key symbol.
      SDL_Keysym sym{};
      sym.scancode = static_cast<SDL_Scancode>(usage);
      sym.mod = m.sdl;
      const PhysicalKey* key = KeyByUsage(usage);
      // A usage without a key counts as none, and the window must then give none too.
      const std::optional<Key> shared = key ? PcKeyOf(*key, m.mods) : std::nullopt;
      EXPECT_EQ(Show(shared), Show(PcKeyFor(sym))) << "usage " << usage << " mod " << m.sdl;
      // The null check comes first, as IsFullscreenKey takes the key by dereference; no key means
      // no fullscreen key.
      EXPECT_EQ(key && IsFullscreenKey(*key, m.mods), IsFullscreenKey(sym)) << "usage " << usage;
      // Adds 1 for each pair of key and modifiers that gives the game a code.
      compared += shared.has_value();
    }
  }
  // Two lookups that always gave none would agree everywhere, so this asks for real codes: 91 keys
  // under 9 combinations make at most 819, and more than 720 must give one.
  EXPECT_GT(compared, 90 * 8);
}

}  // namespace
