/*
 * Fills the emulated clock's start time and date from the host's local time.
 */
#include "host/session/real_start.h"

#include <chrono>
#include <ctime>

#include "pc/clock.h"

void SetRealStart(Clock& clock) {
  const auto realNow = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(realNow);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(realNow.time_since_epoch()).count() %
      1000;
  // Hundredths since midnight: 01:02:03.456 gives 3723 * 100 + 45 = 372345.
  clock.startHundredths =
      (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 100 + ms / 10;
  // tm counts months from 0 and years from 1900.
  clock.startMonth = local.tm_mon + 1;
  clock.startDay = local.tm_mday;
  clock.startYear = local.tm_year + 1900;
}
