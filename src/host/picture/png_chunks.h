#pragma once
#include <cstdint>
#include <vector>

// A truecolour PNG around rows the caller has already put into a zlib stream (each row of
// width * 3 RGB bytes led by filter type 0): the signature, IHDR, IDAT and IEND. For the writers
// that have no libpng: the page's screenshots and the page's icons.
std::vector<uint8_t> RgbPng(int width, int height, const std::vector<uint8_t>& zlibRows);

// The rows of `rgb`, each led by filter type 0, as PNG wants them before compressing.
std::vector<uint8_t> FilteredRows(const std::vector<uint8_t>& rgb, int width, int height);
