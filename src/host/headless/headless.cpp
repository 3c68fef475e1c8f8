#include "host/hosts.h"
#include <cstdio>
int RunHeadless(const std::string&, const std::string&, const GameMain&) {
  std::fputs("delvorix: headless host not built yet\n", stderr);
  return 1;
}
