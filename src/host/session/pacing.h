#pragma once
#include <cstdint>

#include "pc/clock.h"

constexpr int64_t NsPerSecond = 1'000'000'000;
// The emulated PC's cycles a second, signed for ScaleFloor.
constexpr int64_t PitCyclesPerSecond = static_cast<int64_t>(PitHz);

// Monotonic real time in nanoseconds, the clock that pacing and audio share.
int64_t RealNowNs();

// floor(a * num / den) for any sign of a, den > 0, without overflow on sessions of any length.
int64_t ScaleFloor(int64_t a, int64_t num, int64_t den);

// Maps emulated time (PIT cycles) to real time (nanoseconds of a monotonic clock) through one
// anchor: the real instant at which a given emulated cycle was reached.
class Pacer {
 public:
  // Beyond this the process was stalled (suspended, debugger); the game is not made to catch up.
  static constexpr int64_t StallNs = 100'000'000;

  void Anchor(int64_t realNs, uint64_t cycle);
  int64_t RealAt(uint64_t cycle) const;
  // The emulated cycle that real instant corresponds to; never before the anchor.
  uint64_t CycleAt(int64_t realNs) const;
  // Moves the anchor to (realNs, cycle) when real time has run more than StallNs past the
  // moment of `cycle`; true when it did.
  bool CatchUp(int64_t realNs, uint64_t cycle);

 private:
  int64_t anchorNs_ = 0;
  uint64_t anchorCycle_ = 0;
};

class ScriptPlayer;

// The real-time side of a RunUntil that every paced host shares: one anchor kept through
// stalls, and a session script (a replay) played at real speed. A call goes: Begin, then in a
// loop the host's own events stamped with StampAt, ScriptDue, Reached, and a sleep of SleepMs.
class PacedRun {
 public:
  // The longest sleep between two looks at what the host watches besides its events.
  static constexpr int64_t LongestSleepNs = 100'000'000;

  explicit PacedRun(ScriptPlayer* script) : script_(script) {}
  // At the start of each RunUntil, `now` being the machine's clock: anchors on the first call,
  // moves the anchor after a stall. True when the anchor moved since the last start, so that
  // the audio's sample line follows it.
  bool Begin(int64_t realNs, uint64_t now);
  // The emulated stamp of a real instant, within [now, until].
  uint64_t StampAt(int64_t realNs, uint64_t now, uint64_t until) const;
  // True when the script's next command is due by now, or the script has run out (its player
  // then ends the program): the host lets the player run to `until`.
  bool ScriptDue(int64_t realNs, uint64_t now, uint64_t until) const;
  // True when real time has reached `until`. Far past it (the process was suspended, a hidden
  // tab's timers slowed down) the anchor moves: the game goes on from here rather than race.
  bool Reached(int64_t realNs, uint64_t until);
  // How long to sleep from `realNs`: until `until`, the script's next command or `dueNs`,
  // whichever comes first, and LongestSleepNs at most. Whole milliseconds, rounded up: a zero
  // timeout would only spin.
  int SleepMs(int64_t realNs, uint64_t now, uint64_t until, int64_t dueNs) const;
  const Pacer& pacer() const { return pacer_; }
  // Emulated `cycle` falls on `realNs` from now on: play goes on from there after the host
  // held time still (a rewind), or the clock jumped (a rewind or a load was replayed).
  void Anchor(int64_t realNs, uint64_t cycle);

 private:
  ScriptPlayer* script_;
  Pacer pacer_;
  bool started_ = false;
  bool moved_ = false;
};
