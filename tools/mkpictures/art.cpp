/*
 * Paints one canvas of colours 0 to 15 from text sources made of fill commands and grids of pixel
 * characters. BuildFolder applies a folder's sources in sorted order to the same canvas, so later
 * ones paint over earlier ones. ApplySource walks the lines and hands them to Fill or GridRow,
 * keeping the current line number in a Reporter that the helpers share. Bad input throws ArtError
 * and ends the build.
 */
#include "art.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct Reporter {
  // A reference, so the string must outlive the reporter.
  const std::string& fileName;
  int line;
  [[noreturn]] void fail(const std::string& message) const {
    throw ArtError(fileName + ":" + std::to_string(line) + ": " + message);
  }
};

// The words are views into the line and live only as long as its text. None is empty, which
// ApplySource relies on when it reads the first character of words[0].
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Dropping '\r' lets files with CRLF line ends work. Leading blanks stay, because in a grid row
// the position of a character is its column.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

int ParseNumber(std::string_view word, const Reporter& where) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be used up: "12x" stops early and fails, as does a value too large for
  // int. A leading minus is accepted, so callers check the range.
  if (error != std::errc() || end != word.data() + word.size())
    where.fail("'" + std::string(word) + "' is not a number");
  return value;
}

// -1 for '-', -2 for a character that is no pixel.
int PixelColour(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Paints colour 0 over what is there, whereas '-' leaves the pixel as it was.
  if (c == '.') return 0;
  if (c == '-') return -1;
  return -2;
}

bool OnCanvas(int x, int y) { return x >= 0 && x < CanvasWidth && y >= 0 && y < CanvasHeight; }

std::string Point(int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; }

void Fill(Canvas& canvas, const std::vector<std::string_view>& words, const Reporter& where) {
  if (words.size() != 6) where.fail("fill needs X1 Y1 X2 Y2 COLOUR");
  int v[5];
  for (int i = 0; i < 5; ++i) v[i] = ParseNumber(words[static_cast<size_t>(i) + 1], where);
  // The corners may come in either order and both are included: "fill 10 5 8 5 3" paints columns 8
  // to 10 of row 5.
  const int x1 = std::min(v[0], v[2]), x2 = std::max(v[0], v[2]);
  const int y1 = std::min(v[1], v[3]), y2 = std::max(v[1], v[3]);
  // With the corners sorted, these two points vouch for the whole rectangle. Checking before
  // painting leaves the canvas untouched when a fill is refused.
  if (!OnCanvas(x1, y1) || !OnCanvas(x2, y2))
    where.fail("fill " + Point(x1, y1) + "-" + Point(x2, y2) + " is off the 640 x 200 canvas");
  if (v[4] < 0 || v[4] > 15) where.fail("colour " + std::to_string(v[4]) + " is not 0-15");
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) canvas.at(x, y) = static_cast<uint8_t>(v[4]);
}

void GridRow(Canvas& canvas, std::string_view row, int x0, int y, const Reporter& where) {
  for (size_t i = 0; i < row.size(); ++i) {
    const int colour = PixelColour(row[i]);
    const int x = x0 + static_cast<int>(i);
    if (colour == -2) where.fail(std::string("unknown pixel character '") + row[i] + "'");
    // Applies to '-' as well, so a row may not run over the edge even with pixels that paint
    // nothing.
    if (!OnCanvas(x, y)) where.fail("pixel " + Point(x, y) + " is off the 640 x 200 canvas");
    if (colour >= 0) canvas.at(x, y) = static_cast<uint8_t>(colour);
  }
}

}  // namespace

void ApplySource(Canvas& canvas, std::string_view text, const std::string& fileName) {
  Reporter where{fileName, 0};
  bool inGrid = false;
  int gridX = 0, gridY = 0, gridLine = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = text.find('\n', pos);
    // A last line without a newline ends at the end of the text; pos then passes the size and the
    // loop stops.
    if (next == std::string_view::npos) next = text.size();
    const std::string_view line = TrimRight(text.substr(pos, next - pos));
    pos = next + 1;
    ++where.line;

    const std::vector<std::string_view> words = SplitWords(line);
    // Tested before the grid branch, so a comment inside a grid takes up no row.
    if (!words.empty() && words[0].front() == '#') continue;
    if (inGrid) {
      if (words.size() == 1 && words[0] == "end") {
        inGrid = false;
      } else {
        // An empty line paints nothing but still moves the grid down one row.
        GridRow(canvas, line, gridX, gridY, where);
        ++gridY;
      }
      continue;
    }
    if (words.empty()) continue;
    if (words[0] == "fill") {
      Fill(canvas, words, where);
    } else if (words[0] == "grid") {
      if (words.size() != 3) where.fail("grid needs X Y");
      gridX = ParseNumber(words[1], where);
      gridY = ParseNumber(words[2], where);
      inGrid = true;
      gridLine = where.line;
    } else if (words[0] == "end") {
      where.fail("end without grid");
    } else {
      where.fail("unknown command '" + std::string(words[0]) + "'");
    }
  }
  // Reports the line that opened the grid, since the shared reporter has reached the last line by
  // now.
  if (inGrid) Reporter{fileName, gridLine}.fail("grid without end");
}

Canvas BuildFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".txt")
      sources.push_back(entry.path());
  // Directory order is unspecified, and paint order decides the picture. Paths compare as text, so
  // "10.txt" comes before "2.txt".
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) throw ArtError(folder.string() + ": no *.txt sources");

  Canvas canvas;
  for (const auto& source : sources) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw ArtError(source.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    // The temporary string lives until the call returns, which covers the views taken from it.
    ApplySource(canvas, text.str(), source.string());
  }
  return canvas;
}
