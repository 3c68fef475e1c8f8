#pragma once
// Pixel-art sources of the picture files. A picture is a folder of *.txt files, applied in name
// order onto a 640 x 200 canvas of colour 0. One command a line; a line starting with '#' is a
// comment; blank lines are ignored outside a grid.
//
//   fill X1 Y1 X2 Y2 C   filled rectangle, corners inclusive (either order), colour 0-15
//   grid X Y             the lines up to "end" are pixel rows from (X, Y) down:
//   0123..9abcdef        one character a pixel: 0-9, a-f or A-F a colour, '.' colour 0,
//   end                  '-' leaves the pixel as it is; rows may differ in length
//                        (trailing blanks are dropped, a blank line is an empty row)
//
// A pixel off the canvas, an unknown character or command, or a missing "end" is an error,
// reported as FILE:LINE: message.
#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

constexpr int CanvasWidth = 640;
constexpr int CanvasHeight = 200;

// One colour number 0-15 a pixel, row by row.
struct Canvas {
  std::array<uint8_t, CanvasWidth * CanvasHeight> pixels{};
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y * CanvasWidth + x)]; }
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y * CanvasWidth + x)]; }
};

// what() is "FILE:LINE: message".
struct ArtError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Applies one source text; `fileName` only names it in errors. Throws ArtError.
void ApplySource(Canvas& canvas, std::string_view text, const std::string& fileName);
// Builds the picture of one folder from its *.txt files in name order. Throws ArtError.
Canvas BuildFolder(const std::filesystem::path& folder);
