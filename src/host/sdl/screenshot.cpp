#include "host/sdl/screenshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files/output_file.h"
#include "host/picture/png.h"

namespace {

// Past this many the folder is no place for more.
constexpr int MostShots = 9999;

}  // namespace

std::optional<std::string> SaveScreenshot(const Machine& m, const std::string& folder,
                                          std::string& why) {
  for (int n = 1; n <= MostShots; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "delvorix-%03d.png", n);
    const std::string path = folder + "/" + name;
    // Made here and now, so that a file of that name that is there, or appears meanwhile, is
    // never the one written.
    OutputFile file(path, OutputFile::Mode::New);
    const bool made = file.ok();
    if (!made && errno == EEXIST) continue;
    if (made && !WriteScreenPng(file.stdio(), m, true)) file.Failed("the picture failed");
    if (file.Close()) return name;
    why = file.error();
    if (made) unlink(path.c_str());  // ours, made above: no half picture is left
    return std::nullopt;
  }
  why = "every name from delvorix-001.png to delvorix-9999.png is taken";
  return std::nullopt;
}
