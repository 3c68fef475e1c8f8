/*
 * Gives the same static eight-byte blank glyph for every character code.
 */
#include "platform/font.h"
#include <array>
namespace { constexpr std::array<uint8_t, 8> kBlank{}; }
std::span<const uint8_t, 8> FontGlyph(uint8_t) { return kBlank; }
