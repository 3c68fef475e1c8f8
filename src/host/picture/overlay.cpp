#include "host/picture/overlay.h"

#include <algorithm>
#include <cstring>

#include "host/files/stats.h"
#include "pc/font.h"

namespace {

// One source for the page and the README: docs/howtoplay.txt, made into a string by the build.
constexpr std::string_view HowToPlayText =
#include "howtoplay.inc"
    ;

constexpr std::string_view HelpTitle = " DELVORIX \xC4 how to play ";
constexpr std::string_view HelpFooter = " any key goes back to the game ";
constexpr std::string_view StatsTitle = " DELVORIX \xC4 the games played here ";
constexpr std::string_view DemoHint = "F1: how to play";

// The colours of the host's own boxes: the game's palette, not the game's look.
constexpr uint8_t HelpText = 15, HelpBack = 1, HelpFrame = 11, HelpHeading = 14;
constexpr uint8_t DemoText = 15, DemoBack = 4, DemoHintText = 14;
constexpr uint8_t MessageText = 15, MessageBack = 1, BarLeft = 14, BarGone = 9;
constexpr uint8_t BarFull = 0xDB, BarShade = 0xB1;

// The box-drawing characters of the font, double lines.
constexpr uint8_t TopLeft = 0xC9, TopRight = 0xBB, BottomLeft = 0xC8, BottomRight = 0xBC;
constexpr uint8_t LineAcross = 0xCD, LineDown = 0xBA;

void PutChar(OverlayFrame& frame, int col, int row, uint8_t code, uint8_t fg, uint8_t bg) {
  if (col < 0 || col >= TextColumns || row < 0 || row >= TextRows) return;
  const auto glyph = FontGlyph(code);
  for (int y = 0; y < 8; ++y) {
    uint8_t* line = frame.data() + (row * 8 + y) * ScreenWidth + col * 8;
    for (int x = 0; x < 8; ++x) line[x] = (glyph[y] >> (7 - x) & 1) ? fg : bg;
  }
}

void PutText(OverlayFrame& frame, int col, int row, std::string_view text, uint8_t fg, uint8_t bg) {
  for (size_t i = 0; i < text.size(); ++i)
    PutChar(frame, col + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), fg, bg);
}

// A filled box of w x h character cells framed in double lines, `title` in its top edge and
// `footer` in its bottom edge, both centred.
void Box(OverlayFrame& frame, int col, int row, int w, int h, std::string_view title,
         std::string_view footer) {
  for (int r = row; r < row + h; ++r)
    for (int c = col; c < col + w; ++c) {
      const bool top = r == row, bottom = r == row + h - 1;
      const bool left = c == col, right = c == col + w - 1;
      uint8_t code = ' ';
      if (top || bottom)
        code = left    ? (top ? TopLeft : BottomLeft)
               : right ? (top ? TopRight : BottomRight)
                       : LineAcross;
      else if (left || right)
        code = LineDown;
      PutChar(frame, c, r, code, HelpFrame, HelpBack);
    }
  const auto centred = [&](std::string_view text) {
    return col + (w - static_cast<int>(text.size())) / 2;
  };
  PutText(frame, centred(title), row, title, HelpHeading, HelpBack);
  PutText(frame, centred(footer), row + h - 1, footer, HelpFrame, HelpBack);
}

// The host's own keys as the help lists them, in this order, each where it works.
struct HostKeyText {
  const char* text;
  bool HelpKeys::*works;  // null: everywhere
};
constexpr HostKeyText HostKeyTexts[] = {
    {"F1 this help", nullptr},
    {"F3 the statistics", &HelpKeys::stats},
    {"F7 / F8 softer / louder", nullptr},
    {"F10 the next way of scaling", &HelpKeys::scaling},
    {"F11 or Alt+Enter fullscreen", nullptr},
    {"F12 a screenshot", &HelpKeys::screenshot},
    {"F2 held goes back in time", &HelpKeys::rewind},
    {"F5 saves", &HelpKeys::save},
    {"F9 goes on from the latest save", &HelpKeys::load},
};
// The text's host keys begin with the first of them.
constexpr std::string_view HostKeysStart = "- F1 ";

// The whole screen, so that none of the game shows around it.
void DrawPage(OverlayFrame& frame, std::string_view title, const std::vector<std::string>& lines,
              int columns) {
  const int rows = std::min(static_cast<int>(lines.size()), TextRows - 4);
  const int w = TextColumns, h = TextRows;
  const int col = 0, row = 0;
  const int textCol = (TextColumns - columns) / 2, textRow = (TextRows - rows) / 2;
  Box(frame, col, row, w, h, title, HelpFooter);
  for (int i = 0; i < rows; ++i) {
    const std::string_view line = lines[static_cast<size_t>(i)];
    // A line of its own that ends in a colon heads what follows.
    const bool heading = !line.empty() && line.back() == ':' && line.find(' ') == line.npos;
    PutText(frame, textCol, textRow + i, line, heading ? HelpHeading : HelpText, HelpBack);
  }
}

void DrawHelp(OverlayFrame& frame, const HelpKeys& keys) {
  DrawPage(frame, HelpTitle, HelpLines(keys), HelpColumns);
}

// In the bottom right, where the game lists its keys during play: a demo needs no keys.
void DrawDemo(OverlayFrame& frame) {
  const int w = static_cast<int>(DemoBanner.size()) + 2;
  const int col = TextColumns - w - 1, row = TextRows - 2;
  for (int r = row; r < row + 2; ++r)
    for (int c = col; c < col + w; ++c) PutChar(frame, c, r, ' ', DemoText, DemoBack);
  PutText(frame, col + 1, row, DemoBanner, DemoText, DemoBack);
  PutText(frame, col + (w - static_cast<int>(DemoHint.size())) / 2, row + 1, DemoHint, DemoHintText,
          DemoBack);
}

void DrawMessage(OverlayFrame& frame, std::string_view message) {
  const std::string_view text = message.substr(0, MessageColumns);
  const int w = static_cast<int>(text.size()) + 2;
  const int col = (TextColumns - w) / 2;
  PutChar(frame, col, MessageRow, ' ', MessageText, MessageBack);
  PutText(frame, col + 1, MessageRow, text, MessageText, MessageBack);
  PutChar(frame, col + w - 1, MessageRow, ' ', MessageText, MessageBack);
}

// Full cells for what is left to go back through, shaded ones for what is gone.
void DrawRewindBar(OverlayFrame& frame, double left) {
  const int col = (TextColumns - RewindBarColumns - 2) / 2;
  const int full = static_cast<int>(std::clamp(left, 0.0, 1.0) * RewindBarColumns + 0.5);
  PutChar(frame, col, RewindBarRow, ' ', BarLeft, MessageBack);
  for (int i = 0; i < RewindBarColumns; ++i)
    PutChar(frame, col + 1 + i, RewindBarRow, i < full ? BarFull : BarShade,
            i < full ? BarLeft : BarGone, MessageBack);
  PutChar(frame, col + RewindBarColumns + 1, RewindBarRow, ' ', BarLeft, MessageBack);
}

}  // namespace

std::vector<std::string_view> HowToPlayLines() {
  std::vector<std::string_view> lines;
  std::string_view rest = HowToPlayText;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, std::min(end, rest.size())).substr(0, HelpColumns));
    rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> HelpLines(const HelpKeys& keys) {
  std::vector<std::string> lines;
  for (const std::string_view line : HowToPlayLines()) {
    if (line.starts_with(HostKeysStart)) break;
    lines.emplace_back(line);
  }
  // The host's keys that work, as many to a line as fit.
  std::string line = "- ";
  bool first = true;
  for (const HostKeyText& k : HostKeyTexts) {
    if (k.works && !(keys.*k.works)) continue;
    std::string separator = first ? "" : ", ";
    // Room left for the comma that ends the line if the next key goes to the next one.
    if (!first && line.size() + separator.size() + std::strlen(k.text) + 1 >
                      static_cast<size_t>(HelpColumns)) {
      lines.push_back(line + ",");
      line = "  ";
      separator.clear();
    }
    line += separator + k.text;
    first = false;
  }
  lines.push_back(line);
  return lines;
}

void DrawOverlay(const HostOverlay& overlay, OverlayFrame& frame) {
  // The help page covers the banner's place; the banner would only clutter it.
  if (!overlay.stats.empty()) {
    DrawPage(frame, StatsTitle, overlay.stats, StatsColumns);
  } else if (overlay.help) {
    DrawHelp(frame, overlay.keys);
  } else if (overlay.demo) {
    DrawDemo(frame);
  }
  if (!overlay.message.empty()) DrawMessage(frame, overlay.message);
  if (overlay.rewindLeft) DrawRewindBar(frame, *overlay.rewindLeft);
}

const OverlayFrame& WithOverlay(const HostOverlay& overlay, const OverlayFrame& frame,
                                OverlayFrame& scratch) {
  if (overlay == HostOverlay{}) return frame;
  scratch = frame;
  DrawOverlay(overlay, scratch);
  return scratch;
}
