#pragma once
#include <string>

struct Machine;

// Writes what the monitor shows: 640 x 200, one pixel a colour number, EGA palette; with `aspect`,
// scaled to 4:3 as the window shows it (1280 x 960: whole-factor nearest-neighbour upscale, then a
// linear filter). False when the file cannot be written.
bool WriteScreenPng(const std::string& path, const Machine& m, bool aspect);
