#include "host/sdl/sdl_keys.h"

#include "platform/pckeys.h"

namespace {

struct ScanPair {
  SDL_Scancode sdl;
  uint8_t pc;
};

// The typing block, by position; characters come from the PC's own table.
constexpr ScanPair kMainBlock[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_SPACE, 57},
};

// Keys whose code does not depend on Shift, Caps Lock or Num Lock.
constexpr struct {
  SDL_Scancode sdl;
  Key key;
} kFixedKeys[] = {
    // The separate cursor block of the enhanced keyboard.
    {SDL_SCANCODE_UP, {224, 72}},
    {SDL_SCANCODE_DOWN, {224, 80}},
    {SDL_SCANCODE_LEFT, {224, 75}},
    {SDL_SCANCODE_RIGHT, {224, 77}},
    {SDL_SCANCODE_HOME, {224, 71}},
    {SDL_SCANCODE_END, {224, 79}},
    {SDL_SCANCODE_PAGEUP, {224, 73}},
    {SDL_SCANCODE_PAGEDOWN, {224, 81}},
    {SDL_SCANCODE_INSERT, {224, 82}},
    {SDL_SCANCODE_DELETE, {224, 83}},
    // The keypad keys that are no digits.
    {SDL_SCANCODE_KP_ENTER, {13, 224}},
    {SDL_SCANCODE_KP_DIVIDE, {'/', 224}},
    {SDL_SCANCODE_KP_MULTIPLY, {'*', 55}},
    {SDL_SCANCODE_KP_MINUS, {'-', 74}},
    {SDL_SCANCODE_KP_PLUS, {'+', 78}},
    // Function keys; F11 is the window's. F10 and F12 are what a PC makes of them, like the
    // shared key table says; the window takes them before they get here (WindowKeyOf).
    {SDL_SCANCODE_F1, {0, 59}},
    {SDL_SCANCODE_F2, {0, 60}},
    {SDL_SCANCODE_F3, {0, 61}},
    {SDL_SCANCODE_F4, {0, 62}},
    {SDL_SCANCODE_F5, {0, 63}},
    {SDL_SCANCODE_F6, {0, 64}},
    {SDL_SCANCODE_F7, {0, 65}},
    {SDL_SCANCODE_F8, {0, 66}},
    {SDL_SCANCODE_F9, {0, 67}},
    {SDL_SCANCODE_F10, {0, 68}},
    {SDL_SCANCODE_F12, {0, 134}},
};

// The keypad's digit keys: a digit with Num Lock on, an editing key (ASCII 0) with it off.
constexpr struct {
  SDL_Scancode sdl;
  Key numLockOn;
} kKeypad[] = {
    {SDL_SCANCODE_KP_7, {'7', 71}},      {SDL_SCANCODE_KP_8, {'8', 72}},
    {SDL_SCANCODE_KP_9, {'9', 73}},      {SDL_SCANCODE_KP_4, {'4', 75}},
    {SDL_SCANCODE_KP_5, {'5', 76}},      {SDL_SCANCODE_KP_6, {'6', 77}},
    {SDL_SCANCODE_KP_1, {'1', 79}},      {SDL_SCANCODE_KP_2, {'2', 80}},
    {SDL_SCANCODE_KP_3, {'3', 81}},      {SDL_SCANCODE_KP_0, {'0', 82}},
    {SDL_SCANCODE_KP_PERIOD, {'.', 83}},
};

std::optional<Key> MainBlockKey(uint8_t pcScan, uint16_t mod) {
  const PcKey* key = MainKey(pcScan);
  if (!key) return std::nullopt;
  const bool shift = mod & KMOD_SHIFT;
  const bool letter = key->normal >= 'a' && key->normal <= 'z';
  if (letter) {
    if (mod & KMOD_ALT) return Key{0, pcScan};
    if (mod & KMOD_CTRL) return Key{static_cast<uint8_t>(key->normal - 'a' + 1), pcScan};
    const bool upper = shift != static_cast<bool>(mod & KMOD_CAPS);
    return Key{upper ? key->shifted : key->normal, pcScan};
  }
  return Key{shift ? key->shifted : key->normal, pcScan};
}

}  // namespace

bool IsFullscreenKey(const SDL_Keysym& sym) {
  if (sym.scancode == SDL_SCANCODE_F11) return true;
  const bool enter = sym.scancode == SDL_SCANCODE_RETURN || sym.scancode == SDL_SCANCODE_KP_ENTER;
  return enter && (sym.mod & KMOD_ALT);
}

WindowKey WindowKeyOf(const SDL_Keysym& sym) {
  if (IsFullscreenKey(sym)) return WindowKey::Fullscreen;
  if (sym.scancode == SDL_SCANCODE_F10) return WindowKey::Scaling;
  if (sym.scancode == SDL_SCANCODE_F12) return WindowKey::Screenshot;
  return WindowKey::None;
}

std::optional<Key> PcKeyFor(const SDL_Keysym& sym) {
  if (IsFullscreenKey(sym)) return std::nullopt;
  for (const ScanPair& p : kMainBlock)
    if (p.sdl == sym.scancode) return MainBlockKey(p.pc, sym.mod);
  for (const auto& f : kFixedKeys)
    if (f.sdl == sym.scancode) return f.key;
  // Shift turns the keypad the other way, as on the PC.
  const bool digits =
      static_cast<bool>(sym.mod & KMOD_NUM) != static_cast<bool>(sym.mod & KMOD_SHIFT);
  for (const auto& k : kKeypad)
    if (k.sdl == sym.scancode) return digits ? k.numLockOn : Key{0, k.numLockOn.scan};
  return std::nullopt;
}
