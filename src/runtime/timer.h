#pragma once
#include <cstdint>
#include <string>

struct Machine;

// The clock's statements: the waits on the tick counter and the display's lines, and the time
// of day and the date as the game reads and sets them.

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
