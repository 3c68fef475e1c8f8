// Feeds arbitrary bytes to the picture loader at a few places on both pages and checks that
// nothing outside the draw page changes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/picture.h"

namespace {

const std::string& FuzzFile() {
  static const std::string path = "/tmp/picture_fuzz_" + std::to_string(getpid()) + ".pcx";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(FuzzFile().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  struct Place {
    int32_t page;
    int x, y;
  } places[] = {{PageMain, 0, 0}, {PageMain, 3, 7}, {PageAux, 637, 198}, {PageAux, -13, -2}};
  auto m = std::make_unique<Machine>();
  for (const Place& p : places) {
    for (auto& plane : m->display.planes) plane.fill(0xA5);
    m->display.drawPage = p.page;
    const int result = LoadPicture(*m, FuzzFile(), p.x, p.y);
    if (result != 0 && result != -2) std::abort();
    for (const auto& plane : m->display.planes)
      for (int i = 0; i < PlaneBytes; ++i)
        if ((i < p.page || i >= p.page + PageBytes) && plane[i] != 0xA5) std::abort();
  }
  std::remove(FuzzFile().c_str());
  return 0;
}
