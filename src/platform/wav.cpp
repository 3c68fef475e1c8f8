#include "platform/wav.h"
#include "platform/stop.h"
bool WriteWav(const std::string&, std::span<const float>, int) { StopWithError("not built yet"); }
