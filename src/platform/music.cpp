/*
 * Goes straight to StopWithError before reading any music text.
 */
#include "platform/machine.h"
#include "platform/speaker.h"
#include "platform/stop.h"
void PlayTune(Machine&, std::string_view, std::initializer_list<std::string_view>) { StopWithError("not built yet"); }
