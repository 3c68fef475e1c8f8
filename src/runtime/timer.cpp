#include "runtime/timer.h"

#include <chrono>
#include <cstdio>
#include <iterator>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/stop.h"

namespace {

constexpr int64_t HundredthsPerSecond = 100;
// One scan line of the 200-line display: 15700 lines a second.
constexpr uint64_t LinesPerSecond = 15700;

// Waits for the n-th tick boundary after now: a wait started mid-tick is short by the part
// of the tick already gone, as on the PC.
void WaitTickChanges(Machine& m, int64_t changes) {
  if (changes <= 0) return;
  const uint64_t target = (TickCount(m.clock) + static_cast<uint64_t>(changes)) * CyclesPerTick;
  Idle(m, target, false);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(const std::string& s, size_t pos) { return (s[pos] - '0') * 10 + (s[pos + 1] - '0'); }

}  // namespace

void WaitTicks(Machine& m, int n) { WaitTickChanges(m, n); }

// 18 changes a second, not 18.2, counted as a 32-bit number.
void WaitSeconds(Machine& m, int n) { WaitTickChanges(m, 18LL * n); }

std::string ReadClock(Machine& m) {
  const int64_t now = GameClockHundredths(m.clock);
  int64_t seconds = now / HundredthsPerSecond;
  if (now % HundredthsPerSecond >= 50) ++seconds;  // may reach 24:00:00; hours are not wrapped
  // Play reads it every pass: digits by hand, at a fraction of what snprintf costs.
  std::string text = "00:00:00";
  const int64_t parts[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
  for (size_t i = 0; i < std::size(parts); ++i) {
    text[3 * i] = static_cast<char>('0' + parts[i] / 10);
    text[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
  }
  return text;
}

void SetClock(Machine& m, const std::string& clock) {
  const bool shaped = clock.size() == 8 && clock[2] == ':' && clock[5] == ':' &&
                      IsDigit(clock[0]) && IsDigit(clock[1]) && IsDigit(clock[3]) &&
                      IsDigit(clock[4]) && IsDigit(clock[6]) && IsDigit(clock[7]);
  if (!shaped) IllegalFunctionCall();
  const int hours = TwoDigits(clock, 0), minutes = TwoDigits(clock, 3),
            seconds = TwoDigits(clock, 6);
  // ReadClock gives 24:00:00 in the last half second before midnight; a dialog that saved it
  // sets it back, so it is taken as the midnight it stands for rather than stopping the game.
  const bool midnight = clock == "24:00:00";
  if (!midnight && (hours > 23 || minutes > 59 || seconds > 59)) IllegalFunctionCall();
  const int64_t wanted =
      midnight ? 0 : ((hours * 60LL + minutes) * 60 + seconds) * HundredthsPerSecond;
  m.clock.offsetHundredths = FloorMod(wanted - MachineHundredths(m.clock), HundredthsPerDay);
}

std::string ReadDate(Machine& m) {
  using namespace std::chrono;
  const int64_t days = FloorDiv(MachineHundredths(m.clock), HundredthsPerDay);
  const year_month_day start{year{m.clock.startYear},
                             month{static_cast<unsigned>(m.clock.startMonth)},
                             day{static_cast<unsigned>(m.clock.startDay)}};
  const year_month_day today{sys_days{start} + std::chrono::days{days}};
  char text[32];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(today.month()),
                static_cast<unsigned>(today.day()), static_cast<int>(today.year()));
  return text;
}

float ReadTimer(Machine& m) {
  return static_cast<float>(static_cast<double>(GameClockHundredths(m.clock)) /
                            HundredthsPerSecond);
}

// Lines start on a fixed raster from program start; each count ends at the next line start
// strictly after now, like the display's blanking status seen by a polling loop.
void WaitBlanks(Machine& m, int32_t n) {
  if (n <= 0) return;
  const uint64_t line = m.clock.now * LinesPerSecond / PitHz + static_cast<uint64_t>(n);
  const uint64_t target = (line * PitHz + LinesPerSecond - 1) / LinesPerSecond;
  Idle(m, target, false);
}
