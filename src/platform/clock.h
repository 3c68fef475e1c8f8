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

void WaitTicks(Machine& m, int n);
void WaitSeconds(Machine& m, int n);
std::string ReadClock(Machine& m);
void SetClock(Machine& m, const std::string& clock);
std::string ReadDate(Machine& m);
float ReadTimer(Machine& m);
void WaitBlanks(Machine& m, int32_t n);
