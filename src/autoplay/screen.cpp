#include "autoplay/screen.h"

#include <memory>

#include "board/sprites.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "platform/picture.h"

namespace {

constexpr int CellW = 30;
constexpr int CellH = 14;
constexpr int IdleMark = 14;  // the yellow pixel right of an idle hazard's probe point

// Probe colours of the Board's pieces.
constexpr Seen ByProbe(int colour) {
  switch (colour) {
    case 0:
      return Seen::Empty;
    case 1:
      return Seen::Man;
    case 2:
      return Seen::Gold;
    case 6:
      return Seen::Exit;
    case 11:
      return Seen::Block;
    case 14:
      return Seen::Bonus;
    default:
      return Seen::Other;  // 4 is told apart by the picture; the rest are animations
  }
}

const SpriteSpec& SpecOf(SpriteId id) {
  for (const SpriteSpec& s : SpriteTable)
    if (s.id == id) return s;
  return SpriteTable[0];
}

template <size_t N>
void CopyRect(const Display& d, const SpriteSpec& s, std::array<uint8_t, N>& into) {
  for (int y = 0; y < CellH; ++y)
    for (int x = 0; x < CellW; ++x)
      into[y * CellW + x] = static_cast<uint8_t>(GetPixel(d, PageMain, s.x1 + x, s.y1 + y));
}

// The printable characters' shapes, for reading text back.
struct Shape {
  std::array<uint8_t, 8> rows{};
  char code = ' ';
};

const std::array<Shape, 95>& Shapes() {
  static const std::array<Shape, 95> shapes = [] {
    std::array<Shape, 95> t{};
    for (int c = 32; c < 127; ++c) {
      const auto glyph = FontGlyph(static_cast<uint8_t>(c));
      for (int r = 0; r < 8; ++r) t[c - 32].rows[r] = glyph[r];
      t[c - 32].code = static_cast<char>(c);
    }
    return t;
  }();
  return shapes;
}

}  // namespace

int ShownPixel(const Machine& m, int x, int y) {
  if (!m.display.graphicsMode || x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return 0;
  return GetPixel(m.display, m.display.shownPage, x, y);
}

bool PieceBook::Learn(const std::string& sheetPath) {
  auto scratch = std::make_unique<Machine>();
  if (LoadPicture(*scratch, sheetPath, 0, 0) != 0) return learnt_ = false;
  CopyRect(scratch->display, SpecOf(SpriteCreature), creature_);
  CopyRect(scratch->display, SpecOf(SpriteHazardFire), fire_);
  return learnt_ = true;
}

Seen PieceBook::Solid(const Machine& m, int col, int row) const {
  const int x = CellX(col), y = CellY(row);
  if (ShownPixel(m, x + 1, y) == IdleMark) return Seen::HazardIdle;
  if (!learnt_) return Seen::Creature;
  int likeCreature = 0, likeFire = 0;
  for (int dy = 0; dy < CellH; ++dy)
    for (int dx = 0; dx < CellW; ++dx) {
      const int p = ShownPixel(m, x + dx, y + dy);
      likeCreature += p == creature_[dy * CellW + dx];
      likeFire += p == fire_[dy * CellW + dx];
    }
  return likeFire > likeCreature ? Seen::HazardFire : Seen::Creature;
}

BoardView ReadBoard(const Machine& m, const PieceBook& book) {
  BoardView view{};
  for (int row = 1; row <= Rows; ++row)
    for (int col = 1; col <= Cols; ++col) {
      const int probe = ShownPixel(m, CellX(col), CellY(row));
      view[CellAt(col, row)] = probe == 4 ? book.Solid(m, col, row) : ByProbe(probe);
    }
  return view;
}

std::string ReadText(const Machine& m, int x, int y, int length, int fg) {
  std::string text;
  for (int k = 0; k < length; ++k) {
    std::array<uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b)
        if (ShownPixel(m, x + 8 * k + b, y + r) == fg) rows[r] |= static_cast<uint8_t>(0x80 >> b);
    char found = '?';
    for (const Shape& s : Shapes())
      if (s.rows == rows) {
        found = s.code;
        break;
      }
    text += found;
  }
  return text;
}

bool ShowsText(const Machine& m, int x, int y, std::string_view text, int fg, int bg) {
  for (size_t k = 0; k < text.size(); ++k) {
    const auto glyph = FontGlyph(static_cast<uint8_t>(text[k]));
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        const int want = (glyph[r] & (0x80 >> b)) ? fg : bg;
        if (ShownPixel(m, x + 8 * static_cast<int>(k) + b, y + r) != want) return false;
      }
  }
  return true;
}
