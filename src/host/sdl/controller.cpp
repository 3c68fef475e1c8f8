/*
 * Two tables drive the lookups from buttons and stick directions to keys. The stick's state is the
 * caller's to keep: NextStickDirection needs the direction it last returned, and StickKey turns a
 * direction into its arrow key. A button or direction without a row gives no key.
 */
#include "host/sdl/controller.h"

#include <SDL.h>

#include <cstdlib>

#include "pc/game_names.h"

namespace {

constexpr struct {
  SDL_GameControllerButton button;
  Key key;
} Buttons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, ArrowUp},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ArrowDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ArrowLeft}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ArrowRight},
    {SDL_CONTROLLER_BUTTON_A, EnterKey},   // Enter: the initials of a top score
    {SDL_CONTROLLER_BUTTON_B, EscapeKey},  // Escape
    {SDL_CONTROLLER_BUTTON_X, {'n', 49}},  // the answers to the questions
    {SDL_CONTROLLER_BUTTON_Y, {'y', 21}},         {SDL_CONTROLLER_BUTTON_START, {'p', 25}},
};

constexpr struct {
  StickDirection direction;
  Key key;
  int dx, dy;  // the axis it lies along, and which way
} StickDirections[] = {
    {StickDirection::Up, ArrowUp, 0, -1},
    {StickDirection::Down, ArrowDown, 0, 1},
    {StickDirection::Left, ArrowLeft, -1, 0},
    {StickDirection::Right, ArrowRight, 1, 0},
};

}  // namespace

std::optional<Key> ControllerButtonKey(int button) {
  for (const auto& b : Buttons)
    if (b.button == button) return b.key;
  return std::nullopt;
}

StickDirection NextStickDirection(StickDirection was, int x, int y) {
  for (const auto& d : StickDirections) {
    if (d.direction != was) continue;
    // Leaning the opposite way makes `along` negative, which fails the test below. From Up,
    // (15000, -12000) gives 12000 along and 15000 across: 45000 <= 48000 keeps Up, though x is
    // further out.
    const int along = d.dx * x + d.dy * y;
    const int across = std::abs(d.dy * x + d.dx * y);
    // Within atan(4/3) of its axis, and still out of the middle.
    if (along >= StickReleaseAt && 3 * across <= 4 * along) return was;
  }
  // None, which has no row, and a direction just lost both start afresh here, against the higher
  // threshold. An exact diagonal goes to the vertical arrow.
  const int ax = std::abs(x), ay = std::abs(y);
  if (ax < StickPressAt && ay < StickPressAt) return StickDirection::None;
  if (ax > ay) return x > 0 ? StickDirection::Right : StickDirection::Left;
  return y > 0 ? StickDirection::Down : StickDirection::Up;
}

std::optional<Key> StickKey(StickDirection direction) {
  for (const auto& d : StickDirections)
    if (d.direction == direction) return d.key;
  return std::nullopt;
}
