/*
 * File checks, picture loading and screen saving all go straight to StopWithError, without
 * touching a file or the Machine.
 */
#include "platform/picture.h"
#include "platform/machine.h"
#include "platform/stop.h"
int FileExists(const std::string&) { StopWithError("not built yet"); }
int LoadPicture(Machine&, const std::string&, int, int) { StopWithError("not built yet"); }
void SaveScreen(Machine&) { StopWithError("not built yet"); }
void RestoreScreen(Machine&) { StopWithError("not built yet"); }
