/*
 * Keeps the text screen as two parallel arrays, characters and attributes, plus a cursor, and
 * turns them into pixels on request. Locating, printing and clearing change that state and raise
 * the display's change count; rendering only reads it. Rows and columns count from 1 and become
 * array offsets through one shared formula.
 */
#include "runtime/textmode.h"

#include <algorithm>

#include "pc/font.h"
#include "pc/machine.h"
#include "pc/stop.h"

namespace {

constexpr uint8_t NormalAttr = 7;  // light grey on black
constexpr uint8_t Blank = ' ';

int CellIndex(int row, int col) { return (row - 1) * TextColumns + (col - 1); }

// Moves the cursor to the start of the next row, scrolling the screen up at the bottom.
void LineFeed(TextModeScreen& s) {
  s.cursorCol = 1;
  if (s.cursorRow < TextRows) {
    ++s.cursorRow;
    return;
  }
  // The ranges overlap, which std::copy allows here because the destination starts before the
  // source.
  std::copy(s.chars.begin() + TextColumns, s.chars.end(), s.chars.begin());
  std::copy(s.attrs.begin() + TextColumns, s.attrs.end(), s.attrs.begin());
  std::fill(s.chars.end() - TextColumns, s.chars.end(), Blank);
  std::fill(s.attrs.end() - TextColumns, s.attrs.end(), NormalAttr);
}

}  // namespace

void TextLocate(Machine& m, int row, int col) {
  if (row < 1 || row > TextRows || col < 1 || col > TextColumns) IllegalFunctionCall();
  ++m.display.changes;
  m.display.text.cursorRow = row;
  m.display.text.cursorCol = col;
}

void TextPrint(Machine& m, std::string_view text, bool newLine) {
  ++m.display.changes;
  TextModeScreen& s = m.display.text;
  // Clamping keeps the cell index inside the arrays even if the stored cursor is out of range.
  s.cursorRow = std::clamp(s.cursorRow, 1, TextRows);
  s.cursorCol = std::clamp(s.cursorCol, 1, TextColumns);
  for (const char c : text) {
    const int at = CellIndex(s.cursorRow, s.cursorCol);
    s.chars[at] = static_cast<uint8_t>(c);
    s.attrs[at] = NormalAttr;
    // Wrapping happens as soon as column 80 is filled, so 80 characters from column 1 with newLine
    // move down two rows.
    if (++s.cursorCol > TextColumns) LineFeed(s);
  }
  if (newLine) LineFeed(s);
}

void TextClear(Machine& m) {
  ++m.display.changes;
  TextModeScreen& s = m.display.text;
  s.chars.fill(Blank);
  s.attrs.fill(NormalAttr);
  s.cursorRow = 1;
  s.cursorCol = 1;
}

void RenderTextScreen(const TextModeScreen& screen,
                      std::span<uint8_t, ScreenWidth * ScreenHeight> out) {
  for (int row = 1; row <= TextRows; ++row) {
    for (int col = 1; col <= TextColumns; ++col) {
      const int at = CellIndex(row, col);
      const auto glyph = FontGlyph(screen.chars[at]);
      const uint8_t fg = screen.attrs[at] & 15;
      // The whole high nibble is background: attribute 7 gives colour 7 on 0.
      const uint8_t bg = screen.attrs[at] >> 4;
      for (int y = 0; y < 8; ++y) {
        uint8_t* line = &out[((row - 1) * 8 + y) * ScreenWidth + (col - 1) * 8];
        for (int x = 0; x < 8; ++x) line[x] = ((glyph[y] >> (7 - x)) & 1) ? fg : bg;
      }
    }
  }
}
