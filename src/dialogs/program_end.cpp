/*
 * Switches to the text screen first, because EndProgram does not come back.
 */
#include "dialogs/program_end.h"

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/stop.h"

void ProgramEnd(Machine& pc) {
  TextScreen(pc);
  EndProgram(0);
}
