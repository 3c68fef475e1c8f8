#pragma once
#include <cstdint>

// Maps emulated time (PIT cycles) to real time (nanoseconds of a monotonic clock) through one
// anchor: the real instant at which a given emulated cycle was reached.
class Pacer {
 public:
  // Beyond this the process was stalled (suspended, debugger); the game is not made to catch up.
  static constexpr int64_t kStallNs = 100'000'000;

  void Anchor(int64_t realNs, uint64_t cycle);
  int64_t RealAt(uint64_t cycle) const;
  // The emulated cycle that real instant corresponds to; never before the anchor.
  uint64_t CycleAt(int64_t realNs) const;
  // Moves the anchor to (realNs, cycle) when real time has run more than kStallNs past the
  // moment of `cycle`; true when it did.
  bool CatchUp(int64_t realNs, uint64_t cycle);

 private:
  int64_t anchorNs_ = 0;
  uint64_t anchorCycle_ = 0;
};
