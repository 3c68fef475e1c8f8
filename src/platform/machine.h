#pragma once
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/speaker.h"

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
