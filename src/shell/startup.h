#pragma once

struct Machine;
class Resumable;

// The program from its first instruction to its end.
void RunProgram(Machine& machine);
// The same program, able to go on from a copy of itself taken between two of its steps.
const Resumable& TheProgram();
