#include "platform/keyboard.h"
#include <cstdint>
#include "platform/machine.h"
#include "platform/stop.h"
void KeyDown(Machine&, Key, uint64_t) { StopWithError("not built yet"); }
void KeyUp(Machine&, uint8_t, uint64_t) { StopWithError("not built yet"); }
uint64_t NextRepeatAt(const Keyboard&) { return UINT64_MAX; }
void RunTypematic(Keyboard&, uint64_t) {}
void FlushKeys(Machine&) { StopWithError("not built yet"); }
Key PollKey(Machine&) { StopWithError("not built yet"); }
Key WaitKey(Machine&) { StopWithError("not built yet"); }
void WaitAllowedKey(Machine&, const std::string&, std::string&) { StopWithError("not built yet"); }
void ReadAnyKey(Machine&) { StopWithError("not built yet"); }
void UpperCase(std::string&) { StopWithError("not built yet"); }
