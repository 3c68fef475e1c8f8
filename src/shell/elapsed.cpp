/*
 * Works out the time between two clock texts by subtracting seconds, minutes and hours separately,
 * then borrowing from the next larger unit.
 */
#include "shell/elapsed.h"

namespace {

// Any character is taken as a digit by its distance from '0', as the original did.
int Field(const std::string& clock, size_t at) {
  return 10 * (clock[at] - '0') + (clock[at + 1] - '0');
}

void PutTwo(std::string& out, size_t at, int value) {
  out[at] = static_cast<char>('0' + value / 10);
  out[at + 1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string ELAPSED(const std::string& start, const std::string& now) {
  std::string out(8, ' ');
  if (start.size() < 8 || now.size() < 8) {
    // Still eight characters long, so callers that index the result stay in range.
    out.replace(0, 5, "ERROR");
    return out;
  }
  int seconds = Field(now, 6) - Field(start, 6);
  int minutes = Field(now, 3) - Field(start, 3);
  int hours = Field(now, 0) - Field(start, 0);
  // From 23:59:50 to 00:00:05, seconds go -45 to 15, minutes -60 to 0 and hours -24 to 0, giving
  // 00:00:15.
  if (seconds < 0) {
    seconds += 60;
    minutes -= 1;
  }
  if (minutes < 0) {
    minutes += 60;
    hours -= 1;
  }
  if (hours < 0) hours += 24;
  PutTwo(out, 0, hours);
  out[2] = ':';
  PutTwo(out, 3, minutes);
  out[5] = ':';
  PutTwo(out, 6, seconds);
  return out;
}
