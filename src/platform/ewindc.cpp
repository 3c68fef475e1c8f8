/*
 * Passes straight to StopWithError; no argument is looked at.
 */
#include "platform/ewindc.h"
#include "platform/machine.h"
#include "platform/stop.h"
void DrawWindow(Machine&, int, int, int, int, int, int, int, int, int, int, int, int, std::string_view) { StopWithError("not built yet"); }
