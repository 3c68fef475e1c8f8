#include "dialogs/program_end.h"

#include "pc/machine.h"
#include "pc/stop.h"
#include "runtime/graphics.h"

void ProgramEnd(Machine& pc) {
  TextScreen(pc);
  EndProgram(0);
}
