#include "host/hosts.h"
#include <cstdio>
int RunWindow(const WindowOptions&, const GameMain&) {
  std::fputs("delvorix: window host not built yet\n", stderr);
  return 1;
}
