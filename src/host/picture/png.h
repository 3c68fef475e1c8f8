#pragma once
#include <cstdio>
#include <string>

#include "host/files/output_file.h"

struct Machine;

// Writes what the monitor shows: 640 x 200, one pixel a colour number, EGA palette; with `aspect`,
// scaled to 4:3 as the window shows it (1280 x 960: whole-factor nearest-neighbour upscale, then a
// linear filter). Into an open file; false when the picture could not be written.
bool WriteScreenPng(std::FILE* file, const Machine& m, bool aspect);

// The same into the file at `path`, made or written anew; false when it cannot be written.
inline bool WriteScreenPng(const std::string& path, const Machine& m, bool aspect) {
  OutputFile file(path, OutputFile::Mode::Replace);
  return file.ok() && WriteScreenPng(file.stdio(), m, aspect) && file.Close();
}
