/*
 * Checks two functions, PcKeyFor and IsFullscreenKey, on key events built by hand; nothing here
 * opens a window or waits for input. Sym makes an SDL_Keysym from a scancode and modifier bits,
 * PcKeyFor turns it into an ASCII and scan code pair or into nothing, and Show writes the result
 * as text for comparison. The two functions have to agree: the presses IsFullscreenKey accepts are
 * ones for which PcKeyFor is expected to return nothing.
 */
#include "host/sdl/sdl_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Modifiers go into mod alone and leave sym as it is: for Shift and A, sym is still 'a', so the
// capital has to come from PcKeyFor. The empty braces zero the remaining fields.
SDL_Keysym Sym(SDL_Scancode code, uint16_t mod = KMOD_NONE) {
  SDL_Keysym s{};
  s.scancode = code;
  s.sym = SDL_GetKeyFromScancode(code);
  s.mod = mod;
  return s;
}

struct Case {
  const char* name;
  SDL_Scancode code;
  uint16_t mod;
  // Empty means that no key is delivered. That differs from a Key whose ASCII is 0, which is
  // delivered and known by its scan code, as F1 is with 0 and 59.
  std::optional<Key> want;
};

// Rows join these with |, which yields an int. The braces of a Case take that back into uint16_t
// because it is a constant that fits; a value known only at run time would not compile there.
constexpr uint16_t ShiftHeld = KMOD_LSHIFT, CapsOn = KMOD_CAPS, NumOn = KMOD_NUM;

// Each Key holds the ASCII value, then the scan code. Ctrl with a letter gives its place in the
// alphabet: 'a' is 97, less 96 is 1. Some keys differ in one half only: Up is 224/72 but keypad 8
// without Num Lock is 0/72, and Enter is 13/28 but keypad Enter is 13/224.
const Case Cases[] = {
    // Letters: Shift and Caps Lock each turn the case, together they cancel.
    {"a", SDL_SCANCODE_A, KMOD_NONE, Key{'a', 30}},
    {"Shift a", SDL_SCANCODE_A, ShiftHeld, Key{'A', 30}},
    {"right Shift y", SDL_SCANCODE_Y, KMOD_RSHIFT, Key{'Y', 21}},
    {"Caps q", SDL_SCANCODE_Q, CapsOn, Key{'Q', 16}},
    {"Caps Shift q", SDL_SCANCODE_Q, CapsOn | ShiftHeld, Key{'q', 16}},
    {"Num Lock leaves letters", SDL_SCANCODE_Z, NumOn, Key{'z', 44}},
    {"Ctrl a", SDL_SCANCODE_A, KMOD_LCTRL, Key{1, 30}},
    {"Ctrl z", SDL_SCANCODE_Z, KMOD_RCTRL, Key{26, 44}},
    {"Alt p", SDL_SCANCODE_P, KMOD_LALT, Key{0, 25}},
    // Digits and punctuation of a US layout; Caps Lock does not shift them.
    {"1", SDL_SCANCODE_1, KMOD_NONE, Key{'1', 2}},
    {"0", SDL_SCANCODE_0, KMOD_NONE, Key{'0', 11}},
    {"Shift 2", SDL_SCANCODE_2, ShiftHeld, Key{'@', 3}},
    {"Caps 5", SDL_SCANCODE_5, CapsOn, Key{'5', 6}},
    {"minus", SDL_SCANCODE_MINUS, KMOD_NONE, Key{'-', 12}},
    {"Shift equals", SDL_SCANCODE_EQUALS, ShiftHeld, Key{'+', 13}},
    {"semicolon", SDL_SCANCODE_SEMICOLON, KMOD_NONE, Key{';', 39}},
    {"Shift apostrophe", SDL_SCANCODE_APOSTROPHE, ShiftHeld, Key{'"', 40}},
    {"period", SDL_SCANCODE_PERIOD, KMOD_NONE, Key{'.', 52}},
    {"Shift slash", SDL_SCANCODE_SLASH, ShiftHeld, Key{'?', 53}},
    {"grave", SDL_SCANCODE_GRAVE, KMOD_NONE, Key{'`', 41}},
    {"backslash", SDL_SCANCODE_BACKSLASH, KMOD_NONE, Key{'\\', 43}},
    // Control keys of the main block.
    {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, Key{13, 28}},
    {"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, Key{8, 14}},
    {"Tab", SDL_SCANCODE_TAB, KMOD_NONE, Key{9, 15}},
    {"Shift Tab", SDL_SCANCODE_TAB, ShiftHeld, Key{0, 15}},
    {"Escape", SDL_SCANCODE_ESCAPE, KMOD_NONE, Key{27, 1}},
    {"space", SDL_SCANCODE_SPACE, KMOD_NONE, Key{32, 57}},
    // The cursor block: ASCII 224 whatever Num Lock and Shift say.
    {"up", SDL_SCANCODE_UP, KMOD_NONE, Key{224, 72}},
    {"down", SDL_SCANCODE_DOWN, NumOn, Key{224, 80}},
    {"left", SDL_SCANCODE_LEFT, ShiftHeld, Key{224, 75}},
    {"right", SDL_SCANCODE_RIGHT, KMOD_NONE, Key{224, 77}},
    {"home", SDL_SCANCODE_HOME, KMOD_NONE, Key{224, 71}},
    {"end", SDL_SCANCODE_END, KMOD_NONE, Key{224, 79}},
    {"page up", SDL_SCANCODE_PAGEUP, KMOD_NONE, Key{224, 73}},
    {"page down", SDL_SCANCODE_PAGEDOWN, KMOD_NONE, Key{224, 81}},
    {"insert", SDL_SCANCODE_INSERT, KMOD_NONE, Key{224, 82}},
    {"delete", SDL_SCANCODE_DELETE, KMOD_NONE, Key{224, 83}},
    // The keypad: editing keys with Num Lock off, digits with it on, Shift turns it over.
    {"kp8 off", SDL_SCANCODE_KP_8, KMOD_NONE, Key{0, 72}},
    {"kp2 off", SDL_SCANCODE_KP_2, KMOD_NONE, Key{0, 80}},
    {"kp4 off", SDL_SCANCODE_KP_4, KMOD_NONE, Key{0, 75}},
    {"kp6 off", SDL_SCANCODE_KP_6, KMOD_NONE, Key{0, 77}},
    {"kp7 off", SDL_SCANCODE_KP_7, KMOD_NONE, Key{0, 71}},
    {"kp1 off", SDL_SCANCODE_KP_1, KMOD_NONE, Key{0, 79}},
    {"kp9 off", SDL_SCANCODE_KP_9, KMOD_NONE, Key{0, 73}},
    {"kp3 off", SDL_SCANCODE_KP_3, KMOD_NONE, Key{0, 81}},
    {"kp0 off", SDL_SCANCODE_KP_0, KMOD_NONE, Key{0, 82}},
    {"kp. off", SDL_SCANCODE_KP_PERIOD, KMOD_NONE, Key{0, 83}},
    {"kp5 off", SDL_SCANCODE_KP_5, KMOD_NONE, Key{0, 76}},
    {"kp8 on", SDL_SCANCODE_KP_8, NumOn, Key{'8', 72}},
    {"kp5 on", SDL_SCANCODE_KP_5, NumOn, Key{'5', 76}},
    {"kp0 on", SDL_SCANCODE_KP_0, NumOn, Key{'0', 82}},
    {"kp. on", SDL_SCANCODE_KP_PERIOD, NumOn, Key{'.', 83}},
    {"kp8 on with Shift", SDL_SCANCODE_KP_8, NumOn | ShiftHeld, Key{0, 72}},
    {"kp6 off with Shift", SDL_SCANCODE_KP_6, ShiftHeld, Key{'6', 77}},
    {"kp Enter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, Key{13, 224}},
    {"kp plus", SDL_SCANCODE_KP_PLUS, KMOD_NONE, Key{'+', 78}},
    {"kp minus", SDL_SCANCODE_KP_MINUS, NumOn, Key{'-', 74}},
    {"kp multiply", SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, Key{'*', 55}},
    {"kp divide", SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, Key{'/', 224}},
    // Function keys.
    {"F1", SDL_SCANCODE_F1, KMOD_NONE, Key{0, 59}},
    {"F5", SDL_SCANCODE_F5, KMOD_NONE, Key{0, 63}},
    {"F10", SDL_SCANCODE_F10, KMOD_NONE, Key{0, 68}},
    {"F12", SDL_SCANCODE_F12, KMOD_NONE, Key{0, 134}},
    // The window's own keys never reach the game.
    {"F11", SDL_SCANCODE_F11, KMOD_NONE, std::nullopt},
    {"Shift F11", SDL_SCANCODE_F11, ShiftHeld, std::nullopt},
    {"Alt Enter", SDL_SCANCODE_RETURN, KMOD_LALT, std::nullopt},
    {"right Alt kp Enter", SDL_SCANCODE_KP_ENTER, KMOD_RALT, std::nullopt},
    // Keys a PC gives no code for.
    {"Shift alone", SDL_SCANCODE_LSHIFT, ShiftHeld, std::nullopt},
    {"Ctrl alone", SDL_SCANCODE_LCTRL, KMOD_LCTRL, std::nullopt},
    {"Caps Lock", SDL_SCANCODE_CAPSLOCK, KMOD_NONE, std::nullopt},
    {"left GUI", SDL_SCANCODE_LGUI, KMOD_NONE, std::nullopt},
    {"unknown", SDL_SCANCODE_UNKNOWN, KMOD_NONE, std::nullopt},
};

// Both halves come out as decimal numbers, so Key{'A', 30} reads "65/30" and control codes stay
// legible in a failure message. Equality in these tests means equal ascii and scan, nothing more.
std::string Show(const std::optional<Key>& k) {
  if (!k) return "none";
  return std::to_string(k->ascii) + "/" + std::to_string(k->scan);
}

TEST(PcKeyFor, MapsLikeAUsEnhancedKeyboard) {
  for (const Case& c : Cases) {
    const std::optional<Key> got = PcKeyFor(Sym(c.code, c.mod));
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the name tells
    // which row failed.
    EXPECT_EQ(Show(got), Show(c.want)) << c.name;
  }
}

TEST(PcKeyFor, GoesByPositionNotByTheLayoutsCharacter) {
  // A German layout reports 'y' for the key where a US keyboard has Z.
  SDL_Keysym s = Sym(SDL_SCANCODE_Z);
  // Replaces the 'z' that Sym filled in while scancode stays at Z. A mapping that went by sym
  // would give 'y' here, and the test would fail.
  s.sym = SDLK_y;
  EXPECT_EQ(Show(PcKeyFor(s)), Show(Key{'z', 44}));
}

// Either Alt with either Enter counts, and F11 needs no modifier. The false rows are near misses:
// Enter without Alt, Enter with Ctrl, Alt with another key, and the function key next to F11.
TEST(IsFullscreenKey, OnlyAltEnterAndF11) {
  const struct {
    const char* name;
    SDL_Keysym sym;
    bool want;
  } cases[] = {
      {"F11", Sym(SDL_SCANCODE_F11), true},
      {"Alt Enter", Sym(SDL_SCANCODE_RETURN, KMOD_RALT), true},
      {"Alt kp Enter", Sym(SDL_SCANCODE_KP_ENTER, KMOD_LALT), true},
      {"Enter", Sym(SDL_SCANCODE_RETURN), false},
      {"Ctrl Enter", Sym(SDL_SCANCODE_RETURN, KMOD_LCTRL), false},
      {"F12", Sym(SDL_SCANCODE_F12), false},
      {"Alt x", Sym(SDL_SCANCODE_X, KMOD_LALT), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFullscreenKey(c.sym), c.want) << c.name;
}

}  // namespace
