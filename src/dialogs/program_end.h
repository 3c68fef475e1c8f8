#pragma once

struct Machine;

// Back to the cleared 80-column text screen, and out of the program.
[[noreturn]] void ProgramEnd(Machine& pc);
