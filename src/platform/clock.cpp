/*
 * Each call here goes straight to StopWithError, including those declared to return a value, so no
 * emulated time passes and no caller gets a clock reading back.
 */
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/stop.h"
void WaitTicks(Machine&, int) { StopWithError("not built yet"); }
void WaitSeconds(Machine&, int) { StopWithError("not built yet"); }
std::string ReadClock(Machine&) { StopWithError("not built yet"); }
void SetClock(Machine&, const std::string&) { StopWithError("not built yet"); }
std::string ReadDate(Machine&) { StopWithError("not built yet"); }
float ReadTimer(Machine&) { StopWithError("not built yet"); }
void WaitBlanks(Machine&, int32_t) { StopWithError("not built yet"); }
