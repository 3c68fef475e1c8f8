#include "autoplay/screen.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "board/sprites.h"
#include "pc/font.h"
#include "pc/machine.h"
#include "runtime/picture.h"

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

// The pixels of a run of eight that lie inside the Cell.
constexpr uint8_t RunMask(int run) {
  const int inside = CellWidth - 8 * run;
  return inside >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - inside));
}

// The printable characters' shapes, for reading text back: a character's eight rows of eight
// pixels as one number, the top row in the lowest byte.
struct Shape {
  uint64_t rows = 0;
  char code = ' ';
};

uint64_t RowsOf(const std::array<uint8_t, 8>& rows) {
  uint64_t all = 0;
  for (int r = 0; r < 8; ++r) all |= static_cast<uint64_t>(rows[r]) << (8 * r);
  return all;
}

const std::array<Shape, 95>& Shapes() {
  static const std::array<Shape, 95> shapes = [] {
    std::array<Shape, 95> t{};
    for (int c = 32; c < 127; ++c) {
      const auto glyph = FontGlyph(static_cast<uint8_t>(c));
      std::array<uint8_t, 8> rows{};
      for (int r = 0; r < 8; ++r) rows[r] = glyph[r];
      t[c - 32].rows = RowsOf(rows);
      t[c - 32].code = static_cast<char>(c);
    }
    return t;
  }();
  return shapes;
}

// The four planes' bits of the eight shown pixels from (x, y) on, the leftmost in bit 7: pixels
// off the screen (or a screen in text mode) read as colour 0, as ShownPixel has them. Reading
// a byte of each plane at once is what keeps the player's many looks cheap.
using PlaneBits = std::array<uint8_t, 4>;

PlaneBits ShownBits(const Machine& m, int x, int y) {
  PlaneBits bits{};
  const Display& d = m.display;
  if (!d.graphicsMode || y < 0 || y >= ScreenHeight) return bits;
  const int left = x & ~7, shift = x & 7;  // left may be negative: that byte is off the screen
  const auto byteAt = [&](int p, int bx) -> unsigned {
    if (bx < 0 || bx >= ScreenWidth) return 0;
    return d.planes[p][PlaneAddress(d.shownPage, bx, y)];
  };
  for (int p = 0; p < 4; ++p) {
    const unsigned both = byteAt(p, left) << 8 | byteAt(p, left + 8);
    bits[p] = static_cast<uint8_t>((both << shift) >> 8);
  }
  return bits;
}

// Which of those eight pixels have colour `c`, as bits.
uint8_t PixelsOf(const PlaneBits& bits, int c) {
  unsigned match = 0xFF;
  for (int p = 0; p < 4; ++p) match &= (c >> p) & 1 ? bits[p] : ~bits[p];
  return static_cast<uint8_t>(match);
}

}  // namespace

int ShownPixel(const Machine& m, int x, int y) {
  // Off the screen or outside graphics mode the answer is 0, so a caller looking for colour 0
  // finds it there too.
  if (!m.display.graphicsMode || x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return 0;
  return GetPixel(m.display, m.display.shownPage, x, y);
}

PieceBook::Picture PieceBook::PictureOf(const std::array<uint8_t, CellWidth * CellHeight>& pixels) {
  Picture picture{};
  for (int dy = 0; dy < CellHeight; ++dy)
    for (int dx = 0; dx < CellWidth; ++dx)
      for (int p = 0; p < 4; ++p)
        if ((pixels[dy * CellWidth + dx] >> p) & 1)
          picture[dy][dx / 8][p] |= static_cast<uint8_t>(0x80 >> (dx % 8));
  return picture;
}

bool PieceBook::Learn(const std::string& sheetPath, const std::string& pictureFolder) {
  auto scratch = std::make_unique<Machine>();
  scratch->pictureFolder = pictureFolder;
  if (LoadPicture(*scratch, sheetPath, 0, 0) != 0) return learnt_ = false;
  std::array<uint8_t, CellWidth * CellHeight> pixels{};
  CopyRect(scratch->display, SpecOf(SpriteCreature), pixels);
  creature_ = PictureOf(pixels);
  CopyRect(scratch->display, SpecOf(SpriteHazardFire), pixels);
  fire_ = PictureOf(pixels);
  return learnt_ = true;
}

Seen PieceBook::Solid(const Machine& m, int col, int row) const {
  const int x = ColumnX[col], y = RowY[row];
  if (ShownPixel(m, x + 1, y) == IdleHazardMark) return Seen::HazardIdle;
  if (!learnt_) return Seen::Creature;
  int likeCreature = 0, likeFire = 0;
  // Pixels alike in all four planes.
  const auto alike = [](const PlaneBits& a, const std::array<uint8_t, 4>& b, uint8_t mask) {
    unsigned same = mask;
    for (int p = 0; p < 4; ++p) same &= ~(a[p] ^ b[p]);
    return std::popcount(same & 0xFFu);
  };
  for (int dy = 0; dy < CellHeight; ++dy)
    for (int run = 0; run < Runs; ++run) {
      const PlaneBits bits = ShownBits(m, x + 8 * run, y + dy);
      likeCreature += alike(bits, creature_[dy][run], RunMask(run));
      likeFire += alike(bits, fire_[dy][run], RunMask(run));
    }
  return likeFire > likeCreature ? Seen::HazardFire : Seen::Creature;
}

void ReadBoardRow(const Machine& m, const PieceBook& book, int row, BoardView& view) {
  for (int col = 1; col <= BoardColumns; ++col) {
    const int probe = ShownPixel(m, ColumnX[col], RowY[row]);
    view[CellAt(col, row)] = probe == 4 ? book.Solid(m, col, row) : ByProbe(probe);
  }
}

BoardView ReadBoard(const Machine& m, const PieceBook& book) {
  BoardView view{};
  for (int row = 1; row <= BoardRows; ++row) ReadBoardRow(m, book, row, view);
  return view;
}

std::string ReadText(const Machine& m, int x, int y, int length, int fg) {
  std::string text;
  for (int k = 0; k < length; ++k) {
    std::array<uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r) rows[r] = PixelsOf(ShownBits(m, x + 8 * k, y + r), fg);
    const uint64_t shape = RowsOf(rows);
    char found = '?';
    for (const Shape& s : Shapes())
      if (s.rows == shape) {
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
    for (int r = 0; r < 8; ++r) {
      const PlaneBits bits = ShownBits(m, x + 8 * static_cast<int>(k), y + r);
      const uint8_t ink = glyph[r];
      if ((PixelsOf(bits, fg) & ink) != ink) return false;
      const uint8_t paper = static_cast<uint8_t>(~ink);
      if ((PixelsOf(bits, bg) & paper) != paper) return false;
    }
  }
  return true;
}

bool ShownRows::Changed(const Machine& m) {
  const Display& d = m.display;
  const size_t length = static_cast<size_t>(bottom_ - top_ + 1) * BytesPerRow;
  // Outside graphics mode every pixel reads as 0, whatever display memory holds.
  const bool changed = !taken_ || d.graphicsMode != graphics_;
  taken_ = true;
  graphics_ = d.graphicsMode;
  if (!d.graphicsMode) return changed;
  rows_.resize(4 * length);
  const size_t start = PlaneAddress(d.shownPage, 0, top_);
  // Display addresses wrap at 64 KB, so a band may come in two pieces.
  const size_t first = std::min(length, PlaneBytes - start);
  bool differs = changed;
  for (int p = 0; p < 4; ++p) {
    uint8_t* kept = rows_.data() + p * length;
    const uint8_t* plane = d.planes[p].data();
    if (!differs && std::memcmp(kept, plane + start, first) == 0 &&
        std::memcmp(kept + first, plane, length - first) == 0)
      continue;
    differs = true;
    std::memcpy(kept, plane + start, first);
    std::memcpy(kept + first, plane, length - first);
  }
  return differs;
}
