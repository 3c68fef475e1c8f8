#pragma once
#include <cstdint>

// Emulated time is counted in input cycles of the PC's timer chip.
constexpr uint64_t PitHz = 1193182;
constexpr uint64_t CyclesPerTick = 65536;  // one tick of the 18.2 Hz system clock
constexpr int64_t HundredthsPerDay = 24LL * 3600 * 100;

struct Clock {
  uint64_t now = 0;                             // emulated cycles since program start
  int64_t startHundredths = 12LL * 3600 * 100;  // time of day at program start
  int startMonth = 1, startDay = 1, startYear = 1991;
  int64_t offsetHundredths = 0;  // what SetClock moved the game's clock by
};

// Ticks since program start; program start lies on a tick boundary.
inline uint64_t TickCount(const Clock& c) { return c.now / CyclesPerTick; }

// The machine's own time of day, in hundredths since its midnight, before wrapping; counted in
// whole ticks, so every reading changes at tick boundaries. SetClock never touches it.
int64_t MachineHundredths(const Clock& c);
// The game's clock: the machine's moved by SetClock, wrapped into one day.
int64_t GameClockHundredths(const Clock& c);

// Floor division and its remainder, for any sign of `value`.
int64_t FloorMod(int64_t value, int64_t modulus);
int64_t FloorDiv(int64_t value, int64_t divisor);
