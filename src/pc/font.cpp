#include "pc/font.h"

#include <array>
#include <string_view>

namespace {

constexpr int GlyphCount = 256;
constexpr int GlyphRows = 8;

using Glyph = std::array<uint8_t, GlyphRows>;

// Each source is 64 characters: eight rows of '#' (set) and '.' (clear), top row first.
constexpr std::array<std::string_view, GlyphCount> GlyphSources{
#include "pc/font_glyphs.inc"
};

// A malformed source stops the build here rather than drawing a wrong shape.
consteval std::array<Glyph, GlyphCount> ParseFont() {
  std::array<Glyph, GlyphCount> font{};
  for (int code = 0; code < GlyphCount; ++code) {
    const std::string_view source = GlyphSources[code];
    if (source.size() != GlyphRows * 8) throw "a glyph needs eight rows of eight pixels";
    for (int row = 0; row < GlyphRows; ++row) {
      uint8_t bits = 0;
      for (int x = 0; x < 8; ++x) {
        const char c = source[row * 8 + x];
        if (c != '#' && c != '.') throw "glyph pixels are '#' or '.'";
        if (c == '#') bits |= static_cast<uint8_t>(0x80 >> x);
      }
      font[code][row] = bits;
    }
  }
  return font;
}

constexpr std::array<Glyph, GlyphCount> Font = ParseFont();

}  // namespace

std::span<const uint8_t, 8> FontGlyph(uint8_t code) { return Font[code]; }
