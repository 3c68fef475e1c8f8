#pragma once
#include <cstdint>
#include <vector>

#include "art.h"

constexpr int PcxHeaderBytes = 128;
constexpr int PcxPlanes = 4;
constexpr int PcxBytesPerLine = CanvasWidth / 8;
constexpr int PcxMaxRun = 63;

// A ZSoft PCX of the canvas: 640 x 200, 4 planes of 80 bytes a line, run-length encoded. Pixels
// are the colour numbers themselves; the header palette is the EGA's default one for viewers.
std::vector<uint8_t> EncodePcx(const Canvas& canvas);

// The run-length code of one plane line: runs of up to 63, and any byte of 192 or more always as
// a run, since on its own it would read as a count.
void EncodeLine(const uint8_t* line, int length, std::vector<uint8_t>& out);

// The canvas as a binary PPM in the EGA colours, for looking at.
std::vector<uint8_t> EncodePpm(const Canvas& canvas);
