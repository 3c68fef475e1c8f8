#pragma once
#include <cstdint>
#include <string>

struct Machine;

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

// Return at the n-th change of the tick counter (n <= 0: at once); WaitSeconds counts 18 a second.
void WaitTicks(Machine& m, int n);
void WaitSeconds(Machine& m, int n);
// The GameClock as hh:mm:ss, rounded to the second (24:00:00 just before midnight).
std::string ReadClock(Machine& m);
// Moves the GameClock to a hh:mm:ss time; anything else is an "Illegal function call".
void SetClock(Machine& m, const std::string& clock);
// mm-dd-yyyy: the start date plus the midnights the machine's own clock has passed.
std::string ReadDate(Machine& m);
// The GameClock's seconds since midnight, with hundredths.
float ReadTimer(Machine& m);
// Waits for n scan-line starts of the 200-line display (n <= 0: at once).
void WaitBlanks(Machine& m, int32_t n);
