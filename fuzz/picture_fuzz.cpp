// Feeds arbitrary bytes to the picture loader at a few places on both pages and checks that
// nothing outside the draw page changes.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>

#include "pc/display.h"
#include "pc/machine.h"
#include "runtime/picture.h"

namespace {

const std::string& FuzzFile() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("picture_fuzz_" + std::to_string(getpid()) + ".pcx"))
          .string();
  return path;
}

// What display memory holds before each load.
const std::array<uint8_t, PlaneBytes>& Untouched() {
  static const auto fill = [] {
    std::array<uint8_t, PlaneBytes> a;
    a.fill(0xA5);
    return a;
  }();
  return fill;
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
    for (auto& plane : m->display.planes) plane = Untouched();
    m->display.drawPage = p.page;
    const int result = LoadPicture(*m, FuzzFile(), p.x, p.y);
    if (result != 0 && result != -2) std::abort();
    // Whole-range compares keep the check out of the coverage feedback.
    const size_t pageStart = static_cast<size_t>(p.page);
    for (const auto& plane : m->display.planes)
      if (std::memcmp(plane.data(), Untouched().data(), pageStart) != 0 ||
          std::memcmp(plane.data() + pageStart + PageBytes, Untouched().data(),
                      PlaneBytes - pageStart - PageBytes) != 0)
        std::abort();
  }
  std::remove(FuzzFile().c_str());
  return 0;
}
