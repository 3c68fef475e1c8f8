#pragma once

struct Machine;

// The program from its first instruction to its end.
void RunProgram(Machine& machine);
