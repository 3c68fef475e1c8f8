/*
 * Seeding and drawing numbers both go straight to StopWithError.
 */
#include "platform/random.h"
#include "platform/machine.h"
#include "platform/stop.h"
void Randomize(Machine&, double) { StopWithError("not built yet"); }
float Random(Machine&) { StopWithError("not built yet"); }
