#pragma once
#include <string>

// Thrown to end the program: the run-time errors of the original ("Illegal function call"),
// the window being closed, the end of a session script. main() catches it, prints the
// message if there is one and exits with the status.
struct ProgramExit {
  int status = 0;
  std::string message;
};

[[noreturn]] inline void StopWithError(const std::string& message) { throw ProgramExit{1, message}; }
[[noreturn]] inline void IllegalFunctionCall() { StopWithError("Illegal function call"); }
[[noreturn]] inline void EndProgram(int status = 0) { throw ProgramExit{status, {}}; }
