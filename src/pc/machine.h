#pragma once
#include <cstdint>
#include <string>

#include "pc/clock.h"
#include "pc/display.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/random_state.h"
#include "pc/speaker.h"

// The emulated PC: plain data, deterministic, no I/O of its own.
struct Machine {
  Display display;
  Clock clock;
  Keyboard keyboard;
  Speaker speaker;
  RandomGenerator random;
  Host* host = nullptr;  // none: time simply jumps ahead (unit tests)
  // Where the picture files are read from; empty: the current folder, as the game's other files.
  std::string pictureFolder;
};

// Puts `m` in the state `saved` was in: display, clock, keyboard, speaker and random numbers.
// What m is hooked to (its host, the speaker's readers) stays.
void RestoreMachine(Machine& m, const Machine& saved);

// The one wait: lets emulated time run to `target`, or until a key is in the buffer when
// `wakeOnKey` is set. Every wait of the platform goes through here.
void Idle(Machine& m, uint64_t target, bool wakeOnKey);

// Host side: a physical key went down or up at emulated time `stamp` (in [now, until] of the
// RunUntil that delivers it; an earlier stamp counts as now). A KeyDown of the key already
// held is the host's own auto-repeat and is ignored: the keyboard makes its repeats itself,
// from the stamp of the press, for the last key pressed only.
void KeyDown(Machine& m, Key key, uint64_t stamp);
void KeyUp(Machine& m, uint8_t scan, uint64_t stamp);
