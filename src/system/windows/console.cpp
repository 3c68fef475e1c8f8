// A program built for Windows' desktop has no console of its own, so that Explorer opens no
// console window beside the game. Started from a console (cmd, PowerShell), it writes its
// help, its version, a headless run's report and its errors to that one. Where the starter
// gave it a file or a pipe instead, those stay.
#include <windows.h>

#include <cstdio>

namespace {

bool Goes(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

struct ParentConsole {
  ParentConsole() {
    const bool out = Goes(STD_OUTPUT_HANDLE), err = Goes(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
    // The console shows UTF-8 as the game writes it.
    SetConsoleOutputCP(CP_UTF8);
  }
};

// Before main, so that what main prints first goes there too.
const ParentConsole parentConsole;

}  // namespace

// Pulls this file into every program that links the system module.
void AttachParentConsole() {}
