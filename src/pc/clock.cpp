#include "pc/clock.h"

namespace {

// Hundredths of a second in one tick, as a fraction: ticks * 6553600 / 1193182.
constexpr uint64_t HundredthsPerTickNum = CyclesPerTick * 100;

// Elapsed time counted only in whole ticks, so every reading changes at tick boundaries.
int64_t ElapsedHundredths(const Clock& c) {
  return static_cast<int64_t>(TickCount(c) * HundredthsPerTickNum / PitHz);
}

}  // namespace

int64_t FloorMod(int64_t value, int64_t modulus) {
  const int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

int64_t FloorDiv(int64_t value, int64_t divisor) {
  return (value - FloorMod(value, divisor)) / divisor;
}

int64_t MachineHundredths(const Clock& c) { return c.startHundredths + ElapsedHundredths(c); }

int64_t GameClockHundredths(const Clock& c) {
  return FloorMod(MachineHundredths(c) + c.offsetHundredths, HundredthsPerDay);
}
