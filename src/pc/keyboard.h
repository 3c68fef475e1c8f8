#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// A key as the BIOS gives it: ASCII code and scan code. The separate cursor block comes in
// with ASCII 224, the keypad with ASCII 0 (Num Lock off) or its digit (Num Lock on).
struct Key {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

// What the game waits for while it waits for a key, so that a host can offer the player the
// keys that answer it (a touch screen shows those buttons first). Set by the key waits for as
// long as they wait; it never changes what a key does.
enum class KeyQuestion : uint8_t {
  Nothing,  // no wait: play polls the keys
  GoOn,     // any key goes on
  Choice,   // one of `allowed`
  Typing,   // keys as typed: letters and Enter
};

constexpr int KeyBufferSize = 15;                   // the BIOS buffer holds 15 keys
constexpr uint64_t TypematicDelayCycles = 596591;   // 500 ms before the first repeat
constexpr uint64_t TypematicRepeatCycles = 109466;  // then 10.9 a second

struct Keyboard {
  std::deque<Key> buffer;
  bool held = false;  // the key that repeats: the last one pressed and still down
  Key heldKey;
  uint64_t nextRepeat = 0;
  // Nobody is at the keys: set by the window when it loses the focus, dropped by it when the
  // focus or a key comes back. The main loop takes a pass without a key as P, once; a level's
  // play starts without it, so that a focus lost outside play never pauses that later.
  bool pauseWanted = false;
  // The game's answer: the emulated time at which the main loop took the wish as a P (see
  // TakePauseWish), until the host has heard of it; a recorded session keeps it as that P.
  std::optional<uint64_t> pauseTakenAt;
  // The program waits for a key (WaitKey and the like): the host may count the wait as one
  // moment of play.
  bool waitingForKey = false;
  KeyQuestion asking = KeyQuestion::Nothing;
  std::string allowed;  // Choice: the keys that answer, as the game lists them
};

// When the next typematic repeat is due, or UINT64_MAX.
uint64_t NextRepeatAt(const Keyboard& k);
// Queues the repeats that are due at or before `upTo`.
void RunTypematic(Keyboard& k, uint64_t upTo);

// A physical key went down or up at emulated time `stamp`, no earlier than `now`. A press of
// the key already held is the host's own auto-repeat and is ignored: the keyboard makes its
// repeats itself, from the stamp of the press, for the last key pressed only.
void PressKey(Keyboard& k, Key key, uint64_t stamp);
void ReleaseKey(Keyboard& k, uint8_t scan, uint64_t stamp);
// The oldest key of the buffer; the buffer holds one.
Key Take(Keyboard& k);
