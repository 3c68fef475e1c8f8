/*
 * Converts between the two clocks by scaling the distance from the anchor, so rounding does not
 * add up from call to call.
 */
#include "host/sdl/pacing.h"

#include "platform/clock.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kPit = static_cast<int64_t>(PitHz);

// a * num / den for a >= 0 without overflowing on sessions of any length.
int64_t Scale(int64_t a, int64_t num, int64_t den) { return a / den * num + a % den * num / den; }

}  // namespace

void Pacer::Anchor(int64_t realNs, uint64_t cycle) {
  anchorNs_ = realNs;
  anchorCycle_ = cycle;
}

int64_t Pacer::RealAt(uint64_t cycle) const {
  // The cycles are unsigned: subtracting the smaller from the larger keeps the difference from
  // wrapping.
  if (cycle >= anchorCycle_)
    return anchorNs_ + Scale(static_cast<int64_t>(cycle - anchorCycle_), kNsPerSecond, kPit);
  return anchorNs_ - Scale(static_cast<int64_t>(anchorCycle_ - cycle), kNsPerSecond, kPit);
}

uint64_t Pacer::CycleAt(int64_t realNs) const {
  if (realNs <= anchorNs_) return anchorCycle_;
  return anchorCycle_ + static_cast<uint64_t>(Scale(realNs - anchorNs_, kPit, kNsPerSecond));
}

bool Pacer::CatchUp(int64_t realNs, uint64_t cycle) {
  // A lag of exactly 100 ms leaves the anchor alone; one nanosecond more moves it.
  if (realNs - RealAt(cycle) <= kStallNs) return false;
  Anchor(realNs, cycle);
  return true;
}
