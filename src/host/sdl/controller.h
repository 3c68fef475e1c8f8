#pragma once
#include <cstdint>
#include <optional>

#include "pc/keyboard.h"

// A game controller plays as the keyboard does: the d-pad and the left stick are the arrow keys,
// A is Enter, B Escape, X N, Y Y and Start P (pause).

// The key a controller button (SDL_GameControllerButton) stands for, or nothing.
std::optional<Key> ControllerButtonKey(int button);

enum class StickDirection : uint8_t { None, Up, Down, Left, Right };

// How far out of the middle the stick must go to press a direction (of 32767), and how far back
// it must come to let go of it: between the two it stays as it was, so a thumb resting near the
// edge of the dead zone does not chatter.
constexpr int StickPressAt = 16000;
constexpr int StickReleaseAt = 10000;

// Where the stick points, from where it pointed and its axes now (-32768..32767, y down): the
// axis furthest out, once it is past StickPressAt. A direction is kept while the stick stays
// past StickReleaseAt along it and within about 53 degrees of it, so that a stick held near a
// diagonal does not flip between the two arrows.
StickDirection NextStickDirection(StickDirection was, int x, int y);

// The arrow key of a direction; nothing for None.
std::optional<Key> StickKey(StickDirection direction);
