#pragma once
// Reading the Board and the StatusLine back from the screen, for the rules' tests.
#include <string>
#include <utility>
#include <vector>

#include "board/geometry.h"
#include "board/sprites.h"
#include "pc/display.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/text.h"
#include "state/game.h"

// Boards as text, in the letters of GameFixture's Stamp, twelve rows of twenty.
using Rows = std::vector<std::string>;

inline Rows Filled(char piece) { return Rows(BoardRows, std::string(BoardColumns, piece)); }
inline void Put(Rows& rows, int col, int row, char piece) { rows.at(row - 1).at(col - 1) = piece; }
inline char At(const Rows& rows, int col, int row) { return rows.at(row - 1).at(col - 1); }

// How many Cells hold `piece`, where a test cannot tell which ones will.
inline int Count(const Rows& rows, char piece) {
  int n = 0;
  for (const std::string& line : rows)
    for (char c : line) n += c == piece;
  return n;
}

// What GameFixture's Board() reads back from a stamped text: creatures and hazards are solid.
inline Rows AsProbed(Rows rows) {
  for (std::string& line : rows)
    for (char& c : line)
      if (c == '1' || c == '2' || c == 'H' || c == 'F') c = 'X';
  return rows;
}

// One line of text a row, so that a failing comparison shows the whole Board.
inline std::string Show(const Rows& rows) {
  std::string text;
  for (const std::string& line : rows) text += line + "\n";
  return text;
}

// A line of Cells from a starting Cell in one direction, as creatures and hazards look along.
struct CellLine {
  const char* name;
  int col, row, dCol, dRow;
};
constexpr CellLine CellLines[] = {
    {"right", 3, 6, 1, 0},
    {"left", 18, 6, -1, 0},
    {"down", 10, 2, 0, 1},
    {"up", 10, 11, 0, -1},
};

// An otherwise empty Board holding `text` along `line`.
inline Rows LineBoard(const std::string& text, const CellLine& line) {
  Rows rows = Filled('.');
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    Put(rows, line.col + i * line.dCol, line.row + i * line.dRow, text[i]);
  return rows;
}

// The first `length` Cells of `line` on a Board read back.
inline std::string ReadLine(const Rows& board, size_t length, const CellLine& line) {
  std::string text;
  for (int i = 0; i < static_cast<int>(length); ++i)
    text += At(board, line.col + i * line.dCol, line.row + i * line.dRow);
  return text;
}

// Which Sprite the Cell-sized area at pixel (x, y) shows, as a letter: M the man, a b c his
// three lost frames, C a creature, * its bolt, f a firing hazard, h an idle one, G gold,
// B block, E exit, $ bonus, . blank; ? for anything else. Probe colours cannot tell these apart.
inline char ShowsAt(const Game& game, int x, int y) {
  constexpr std::pair<SpriteId, char> letters[] = {
      {SpriteMan, 'M'},        {SpriteManLost1, 'a'},   {SpriteManLost2, 'b'},
      {SpriteManLost3, 'c'},   {SpriteCreature, 'C'},   {SpriteBolt, '*'},
      {SpriteHazardFire, 'f'}, {SpriteHazardIdle, 'h'}, {SpriteGold, 'G'},
      {SpriteBlock, 'B'},      {SpriteExit, 'E'},       {SpriteBonus, '$'},
      {SpriteBlank, '.'},
  };
  ImageArray seen(SpriteTable[SpriteMan].words);
  CaptureImage(game.pc, x, y, x + CellWidth - 1, y + CellHeight - 1, seen, 0);
  for (const auto& [sprite, letter] : letters)
    if (seen == game.sprites[sprite]) return letter;
  return '?';
}

inline char Shows(const Game& game, int col, int row) {
  return ShowsAt(game, ColumnX[col], RowY[row]);
}

// Both hazards probe as solid; an idle one has yellow right of its probe point.
inline bool HazardIdle(const Game& game, int k) {
  return ReadPixel(game.pc, ColumnX[game.HazardCol[k]] + 1, RowY[game.HazardRow[k]]) == 14;
}

// A text of the StatusLine, which stands at y 1 above the Board's frame.
struct Print {
  std::string text;
  int x, fg, bg;
};

// The strip above the frame (y 0 to 8) against another machine's after printing `prints` over
// a strip of `ground`: the first pixel where `got` differs, or "" when none does.
inline std::string StripDiffers(const Machine& got, int ground, const std::vector<Print>& prints) {
  constexpr int stripBottom = 8;
  Machine want;
  GraphicsScreen(want);
  FillBox(want, 0, 0, ScreenWidth - 1, stripBottom, ground);
  for (const Print& p : prints) PrintAtPixel(want, p.text, p.x, 1, p.fg, p.bg);
  for (int y = 0; y <= stripBottom; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      if (ReadPixel(got, x, y) != ReadPixel(want, x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
               std::to_string(ReadPixel(got, x, y)) + ", wanted " +
               std::to_string(ReadPixel(want, x, y));
  return "";
}
