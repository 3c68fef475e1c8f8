/*
 * Both ways of printing go straight to StopWithError, whatever the text or position.
 */
#include "platform/text.h"
#include "platform/machine.h"
#include "platform/stop.h"
void PrintAt(Machine&, std::string_view, int, int, int, int) { StopWithError("not built yet"); }
void PrintAtPixel(Machine&, std::string_view, int, int, int, int) { StopWithError("not built yet"); }
