/*
 * Reads the pixels of the shown page back into Board pieces and text. ReadBoard probes one pixel
 * per Cell and asks PieceBook where that colour does not settle the piece; Learn must have
 * succeeded before firing hazards can be told from creatures. Text goes by the font's shapes:
 * ReadText finds the character for the pixels, ShowsText checks the pixels for a known text.
 */
#include "autoplay/screen.h"

#include <memory>

#include "board/sprites.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "platform/picture.h"

namespace {

// Probe colours of the Board's pieces.
constexpr Seen ByProbe(int colour) {
  switch (colour) {
    case CellEmpty:
      return Seen::Empty;
    case CellMan:
      return Seen::Man;
    case CellGold:
      return Seen::Gold;
    case CellExit:
      return Seen::Exit;
    case CellBlock:
      return Seen::Block;
    case CellBonus:
      return Seen::Bonus;
    default:
      return Seen::Other;  // CellSolid is told apart by the picture; the rest are animations
  }
}

const SpriteSpec& SpecOf(SpriteId id) {
  for (const SpriteSpec& s : SpriteTable)
    if (s.id == id) return s;
  return SpriteTable[0];
}

template <size_t N>
void CopyRect(const Display& d, const SpriteSpec& s, std::array<uint8_t, N>& into) {
  for (int y = 0; y < CellHeight; ++y)
    for (int x = 0; x < CellWidth; ++x)
      into[y * CellWidth + x] = static_cast<uint8_t>(GetPixel(d, PageMain, s.x1 + x, s.y1 + y));
}

// The printable characters' shapes, for reading text back.
struct Shape {
  std::array<uint8_t, 8> rows{};
  char code = ' ';
};

const std::array<Shape, 95>& Shapes() {
  // Built once, at the first call; slot c - 32 holds character c, so the 95 slots cover 32 to 126.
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
  // Off the screen or outside graphics mode the answer is 0, so a caller looking for colour 0
  // finds it there too.
  if (!m.display.graphicsMode || x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return 0;
  return GetPixel(m.display, m.display.shownPage, x, y);
}

bool PieceBook::Learn(const std::string& sheetPath, const std::string& pictureFolder) {
  // The sheet is loaded into a machine of its own, so the page being played on stays untouched.
  // After a failed load Solid does without the pictures.
  auto scratch = std::make_unique<Machine>();
  scratch->pictureFolder = pictureFolder;
  if (LoadPicture(*scratch, sheetPath, 0, 0) != 0) return learnt_ = false;
  CopyRect(scratch->display, SpecOf(SpriteCreature), creature_);
  CopyRect(scratch->display, SpecOf(SpriteHazardFire), fire_);
  return learnt_ = true;
}

Seen PieceBook::Solid(const Machine& m, int col, int row) const {
  const int x = ColumnX[col], y = RowY[row];
  if (ShownPixel(m, x + 1, y) == IdleHazardMark) return Seen::HazardIdle;
  if (!learnt_) return Seen::Creature;
  int likeCreature = 0, likeFire = 0;
  for (int dy = 0; dy < CellHeight; ++dy)
    for (int dx = 0; dx < CellWidth; ++dx) {
      const int p = ShownPixel(m, x + dx, y + dy);
      likeCreature += p == creature_[dy * CellWidth + dx];
      likeFire += p == fire_[dy * CellWidth + dx];
    }
  // The picture with more equal pixels over the whole Cell wins; a tie goes to Creature.
  return likeFire > likeCreature ? Seen::HazardFire : Seen::Creature;
}

BoardView ReadBoard(const Machine& m, const PieceBook& book) {
  BoardView view{};
  for (int row = 1; row <= BoardRows; ++row)
    for (int col = 1; col <= BoardColumns; ++col) {
      const int probe = ShownPixel(m, ColumnX[col], RowY[row]);
      view[CellAt(col, row)] = probe == 4 ? book.Solid(m, col, row) : ByProbe(probe);
    }
  return view;
}

std::string ReadText(const Machine& m, int x, int y, int length, int fg) {
  std::string text;
  for (int k = 0; k < length; ++k) {
    std::array<uint8_t, 8> rows{};
    // The leftmost pixel is the top bit, as in the font: a row with only its two outer pixels in
    // `fg` gives 0x81. Any other colour counts as background.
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

// Both colours must match in each 8 by 8 box, so a single differing pixel, as from a box drawn
// over the text, makes it false.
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
