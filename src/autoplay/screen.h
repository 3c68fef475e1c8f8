#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/geometry.h"

struct Machine;

// The player's eyes: everything here reads the page the monitor shows, nothing else.

// What a Cell shows, told from its pixels.
enum class Seen : uint8_t {
  Empty,
  Man,
  Gold,
  Block,
  Exit,
  Bonus,
  Creature,
  HazardIdle,
  HazardFire,
  Other
};

constexpr int CellCount = BoardColumns * BoardRows;

// Cells are numbered 0..239 row by row; columns and rows count from 1 as on the Board.
constexpr int CellAt(int col, int row) { return (row - 1) * BoardColumns + (col - 1); }
constexpr int ColOf(int cell) { return cell % BoardColumns + 1; }
constexpr int RowOf(int cell) { return cell / BoardColumns + 1; }

using BoardView = std::array<Seen, CellCount>;

// The pictures of the pieces that share one probe colour, learnt once from the sprite sheet,
// as a player who has seen the game's pictures knows a creature from a hazard.
class PieceBook {
 public:
  // Reads the sheet from the picture file; false when it cannot be read (solid Cells that are
  // not idle hazards then all count as creatures, the wary choice).
  bool Learn(const std::string& sheetPath, const std::string& pictureFolder = {});
  Seen Solid(const Machine& m, int col, int row) const;

 private:
  // A piece's picture as the screen holds it: for each row of the Cell, runs of eight pixels,
  // each as its four planes' bits, so that a look compares eight pixels at once.
  static constexpr int Runs = (CellWidth + 7) / 8;
  using Picture = std::array<std::array<std::array<uint8_t, 4>, Runs>, CellHeight>;
  static Picture PictureOf(const std::array<uint8_t, CellWidth * CellHeight>& pixels);
  Picture creature_{};
  Picture fire_{};
  bool learnt_ = false;
};

// Colour of a pixel of the shown page (0 outside graphics mode).
int ShownPixel(const Machine& m, int x, int y);
BoardView ReadBoard(const Machine& m, const PieceBook& book);
// One row of Cells (from 1) into `view`: what a Cell shows lies in its own pixels.
void ReadBoardRow(const Machine& m, const PieceBook& book, int row, BoardView& view);

// `length` characters printed at pixel (x, y) in foreground `fg`: a shape that is no printable
// character reads as '?'; a cell without a pixel of `fg` reads as a blank.
std::string ReadText(const Machine& m, int x, int y, int length, int fg);
// Whether exactly this text stands there, in these colours.
bool ShowsText(const Machine& m, int x, int y, std::string_view text, int fg, int bg);
// Text rows and columns (from 1) of the 8 x 8 grid, as pixels.
constexpr int TextX(int col) { return (col - 1) * 8; }
constexpr int TextY(int row) { return (row - 1) * 8; }

// A band of the shown page's rows as it stood at the last look, to tell whether anything in it
// has changed since: what the player would read from an unchanged band, he has read already.
class ShownRows {
 public:
  ShownRows() = default;
  ShownRows(int top, int bottom) : top_(top), bottom_(bottom) {}
  // Takes in the band as it is shown now; true when it differs from the last time, or when
  // this is the first.
  bool Changed(const Machine& m);

 private:
  int top_ = 0, bottom_ = 0;
  bool taken_ = false, graphics_ = false;
  std::vector<uint8_t> rows_;  // the band of each plane in turn
};
