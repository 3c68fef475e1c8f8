#include "host/sdl/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/png.h"

namespace {

// Past this many the folder is no place for more.
constexpr int kMostShots = 9999;

}  // namespace

std::optional<std::string> SaveScreenshot(const Machine& m, const std::string& folder,
                                          std::string& why) {
  for (int n = 1; n <= kMostShots; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "delvorix-%03d.png", n);
    const std::string path = folder + "/" + name;
    // Made here and now, so that a file of that name that is there, or appears meanwhile, is
    // never the one written.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      why = std::string("cannot make ") + name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    close(fd);
    if (WriteScreenPng(path, m, true)) return name;
    unlink(path.c_str());
    why = std::string("cannot write ") + name;
    return std::nullopt;
  }
  why = "every name from delvorix-001.png to delvorix-9999.png is taken";
  return std::nullopt;
}
