#include "platform/speaker.h"
#include "platform/machine.h"
#include "platform/stop.h"
void PlayTone(Machine&, int, float) { StopWithError("not built yet"); }
void Beep(Machine&) { StopWithError("not built yet"); }
