#pragma once
// Reads back the PNG files the program writes (shots, screenshots), for tests to look at.
#include <png.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/palette.h"

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

// An empty picture when the file is no PNG.
inline Picture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture pic;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return pic;
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  pic.rgb = std::move(rgb);
  return pic;
}

// A 640 x 200 picture in the EGA colours as the shown page of a display, so that the tests'
// screen readers can read it; null when it is not one.
inline std::unique_ptr<Display> AsShownPage(const Picture& pic) {
  if (pic.width != ScreenWidth || pic.height != ScreenHeight) return nullptr;
  auto d = std::make_unique<Display>();
  d->graphicsMode = true;
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) {
      int colour = 0;
      while (colour < 16 && EgaPalette[colour] != pic.At(x, y)) ++colour;
      if (colour == 16) return nullptr;
      SetPixel(*d, PageMain, x, y, colour);
    }
  return d;
}
