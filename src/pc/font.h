#pragma once
#include <cstdint>
#include <span>

// The 8 x 8 shape of a character: eight rows, top first, leftmost pixel in bit 7.
std::span<const uint8_t, 8> FontGlyph(uint8_t code);
