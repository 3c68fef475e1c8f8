// The host's own pages over the game's picture: the help page, whose text is also the README's
// "How to play", and the demo's banner.
#include "host/picture/overlay.h"
#include "host/files/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/font.h"
#include "temp_folder.h"

namespace {

// The help page and the demo's banner, the one or the other or both.
HostOverlay Shown(bool help, bool demo) {
  HostOverlay overlay;
  overlay.help = help;
  overlay.demo = demo;
  return overlay;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The characters in the cells from (col, row) on, read back from the picture's pixels: any
// code whose glyph shows there in some two colours; '?' where none does.
std::string TextIn(const OverlayFrame& frame, int col, int row, size_t length) {
  std::string text;
  for (size_t k = 0; k < length; ++k) {
    const int left = (col + static_cast<int>(k)) * 8, top = row * 8;
    char found = '?';
    // From the space on, so that an empty cell reads as a space rather than as code 0.
    for (int n = 32; n < 32 + 256 && found == '?'; ++n) {
      const int code = n % 256;
      const auto glyph = FontGlyph(static_cast<uint8_t>(code));
      int colour[2] = {-1, -1};
      bool same = true;
      for (int y = 0; y < 8 && same; ++y)
        for (int x = 0; x < 8 && same; ++x) {
          const int on = glyph[y] >> (7 - x) & 1;
          const int pixel = frame[static_cast<size_t>((top + y) * ScreenWidth + left + x)];
          if (colour[on] < 0) colour[on] = pixel;
          same = colour[on] == pixel && colour[0] != colour[1];
        }
      if (same) found = static_cast<char>(code);
    }
    text += found;
  }
  return text;
}

OverlayFrame Patterned() {
  OverlayFrame frame;
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 % 13);
  return frame;
}

// The cells that differ between two pictures, as a count.
int CellsChanged(const OverlayFrame& a, const OverlayFrame& b, int col0, int row0, int col1,
                 int row1) {
  int changed = 0;
  for (int row = row0; row <= row1; ++row)
    for (int col = col0; col <= col1; ++col) {
      bool differs = false;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          const size_t i = static_cast<size_t>((row * 8 + y) * ScreenWidth + col * 8 + x);
          differs = differs || a[i] != b[i];
        }
      changed += differs;
    }
  return changed;
}

TEST(HowToPlay, TheReadmesSectionIsTheHelpPagesSourceWordForWord) {
  const std::string source = ReadBytes(DELVORIX_SOURCE_DIR "/docs/howtoplay.txt");
  const std::string readme = ReadBytes(DELVORIX_SOURCE_DIR "/README.md");
  ASSERT_FALSE(source.empty());
  const std::string begin =
      "<!-- how to play: copied from docs/howtoplay.txt by tools/readme_howtoplay.py -->\n";
  const std::string end = "<!-- end of how to play -->";
  const size_t from = readme.find(begin), to = readme.find(end);
  ASSERT_NE(from, std::string::npos) << "README.md lacks the start marker";
  ASSERT_NE(to, std::string::npos) << "README.md lacks the end marker";
  ASSERT_LT(from, to);
  EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), source)
      << "run tools/readme_howtoplay.py";
}

TEST(HowToPlay, ThePageShowsEveryLineOfTheSourceAndItFitsThePage) {
  const std::vector<std::string> source =
      SplitLines(ReadBytes(DELVORIX_SOURCE_DIR "/docs/howtoplay.txt"));
  ASSERT_GE(source.size(), 5u);
  // The box, its blank first and last lines and the text: 25 rows at most.
  ASSERT_LE(source.size() + 4, static_cast<size_t>(TextRows));
  const std::vector<std::string_view> lines = HowToPlayLines();
  ASSERT_EQ(lines.size(), source.size()) << "the build's copy is not the file";
  for (size_t i = 0; i < source.size(); ++i) {
    EXPECT_LE(source[i].size(), static_cast<size_t>(HelpColumns)) << "too long: " << source[i];
    EXPECT_EQ(lines[i], source[i]);
  }

  OverlayFrame frame = Patterned();
  DrawOverlay(Shown(true, false), frame);
  const std::vector<std::string> shown = HelpLines(HelpKeys{});
  const int col = (TextColumns - HelpColumns) / 2;
  const int row = (TextRows - static_cast<int>(shown.size())) / 2;
  for (size_t i = 0; i < shown.size(); ++i) {
    std::string want(shown[i]);
    want.resize(static_cast<size_t>(HelpColumns), ' ');
    EXPECT_EQ(TextIn(frame, col, row + static_cast<int>(i), want.size()), want);
  }
  EXPECT_EQ(TextIn(frame, 0, 0, 1), "\xC9") << "the frame's corner";
  EXPECT_NE(TextIn(frame, 0, 0, TextColumns).find("how to play"), std::string::npos);
  EXPECT_NE(TextIn(frame, 0, TextRows - 1, TextColumns).find("any key"), std::string::npos);
  // The whole screen: none of the game shows around it, its bottom row included.
  const OverlayFrame game = Patterned();
  EXPECT_EQ(CellsChanged(frame, game, 0, 0, TextColumns - 1, TextRows - 1),
            TextColumns * TextRows);
}

// The help lists the host's keys that work there and then: in the window with the assists or
// without them (--no-assists, a replay, the demo), and on the page (F5 and F12 are the
// browser's, it has one way of scaling). The rules and the game's keys are the README's.
TEST(HowToPlay, TheHelpListsTheKeysThatWorkThere) {
  HelpKeys window, noAssists, page, history;
  noAssists.rewind = noAssists.save = noAssists.load = false;
  history.stats = true;
  page.scaling = page.screenshot = page.save = false;
  struct Case {
    const char* where;
    HelpKeys keys;
    std::vector<std::string> listed, left;
  };
  const Case cases[] = {
      {"window", window, {"F1 ", "F7 ", "F10 ", "F11 ", "F12 ", "F2 held", "F5 ", "F9 "},
       {"F3 "}},
      {"window keeping the games' history", history, {"F1 ", "F3 ", "F12 ", "F9 "}, {}},
      {"window, no assists", noAssists, {"F1 ", "F7 ", "F10 ", "F11 ", "F12 "},
       {"F2 ", "F5 ", "F9 "}},
      {"page", page, {"F1 ", "F7 ", "F11 ", "F2 held", "F9 "}, {"F5 ", "F10 ", "F12 "}},
  };
  const std::vector<std::string_view> readme = HowToPlayLines();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::vector<std::string> lines = HelpLines(c.keys);
    ASSERT_LE(lines.size() + 4, static_cast<size_t>(TextRows));
    std::string all;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<size_t>(HelpColumns)) << line;
      all += line + "\n";
    }
    for (const std::string& key : c.listed) EXPECT_NE(all.find(key), std::string::npos) << key;
    for (const std::string& key : c.left) EXPECT_EQ(all.find(key), std::string::npos) << key;
    // Up to the host's keys, word for word the README's.
    for (size_t i = 0; i < lines.size() && !readme[i].starts_with("- F1"); ++i)
      EXPECT_EQ(lines[i], readme[i]);
  }
}

TEST(DrawOverlay, TheStatisticsPageCoversTheWholePictureAndTheHelpUnderIt) {
  const OverlayFrame game = Patterned();
  OverlayFrame frame = game;
  HostOverlay overlay = Shown(true, false);
  PlayStats stats;
  stats.games = 7;
  overlay.stats = StatsLines(stats);
  DrawOverlay(overlay, frame);
  const int col = (TextColumns - StatsColumns) / 2;
  const int row = (TextRows - static_cast<int>(overlay.stats.size())) / 2;
  for (size_t i = 0; i < overlay.stats.size(); ++i)
    EXPECT_EQ(TextIn(frame, col, row + static_cast<int>(i), overlay.stats[i].size()),
              overlay.stats[i]);
  EXPECT_NE(TextIn(frame, 0, 0, TextColumns).find("the games played here"), std::string::npos);
  EXPECT_EQ(CellsChanged(frame, game, 0, 0, TextColumns - 1, TextRows - 1),
            TextColumns * TextRows);
}

TEST(DrawOverlay, TheDemosBannerInTheBottomRightAndNothingWhenThereIsNothingToShow) {
  const OverlayFrame game = Patterned();
  OverlayFrame frame = game;
  DrawOverlay({}, frame);
  EXPECT_TRUE(frame == game);

  DrawOverlay(Shown(false, true), frame);
  const int col = TextColumns - static_cast<int>(DemoBanner.size()) - 3;
  EXPECT_EQ(TextIn(frame, col + 1, TextRows - 2, DemoBanner.size()), DemoBanner);
  EXPECT_NE(TextIn(frame, col, TextRows - 1, DemoBanner.size() + 2).find("F1"), std::string::npos);
  const int cells = 2 * (static_cast<int>(DemoBanner.size()) + 2);
  EXPECT_EQ(CellsChanged(frame, game, 0, 0, TextColumns - 1, TextRows - 1), cells);
  EXPECT_EQ(CellsChanged(frame, game, col, TextRows - 2, TextColumns - 2, TextRows - 1), cells);

  // The help page hides the banner.
  OverlayFrame both = game, help = game;
  DrawOverlay(Shown(true, true), both);
  DrawOverlay(Shown(true, false), help);
  EXPECT_TRUE(both == help);
}

// A message on its row under the status line, centred in the host's colours, and while
// rewinding the bar under it: full blocks for the share of the minute left, shades for the rest.
TEST(DrawOverlay, AMessageAndTheRewindsBarOnTheirRowsAndNothingElse) {
  const OverlayFrame game = Patterned();
  struct Case {
    const char* message;
    double left;
    int full;
  };
  for (const Case c : {Case{"saved delvorix-save-12.txt", 0.25, 10}, Case{"rewinding", 1.0, 40},
                       Case{"x", 0.0, 0}, Case{"rewinding", 0.51, 20}}) {
    SCOPED_TRACE(c.message);
    HostOverlay overlay;
    overlay.message = c.message;
    overlay.rewindLeft = c.left;
    OverlayFrame frame = game;
    DrawOverlay(overlay, frame);
    const std::string text = std::string(" ") + c.message + " ";
    const int col = (TextColumns - static_cast<int>(text.size())) / 2;
    EXPECT_EQ(TextIn(frame, col, MessageRow, text.size()), text);
    // A full block is one colour, yellow: it reads as a space, unlike a shade.
    const int barCol = (TextColumns - RewindBarColumns) / 2;
    const std::string bar = TextIn(frame, barCol, RewindBarRow, RewindBarColumns);
    EXPECT_EQ(bar, std::string(static_cast<size_t>(c.full), ' ') +
                       std::string(static_cast<size_t>(RewindBarColumns - c.full), '\xB1'));
    const auto row = frame.begin() + RewindBarRow * 8 * ScreenWidth;
    EXPECT_EQ(std::count(row, row + 8 * ScreenWidth, 14), c.full * 64);
    const int cells = static_cast<int>(text.size()) + RewindBarColumns + 2;
    EXPECT_EQ(CellsChanged(frame, game, 0, 0, TextColumns - 1, TextRows - 1), cells);
    EXPECT_EQ(CellsChanged(frame, game, 0, MessageRow, TextColumns - 1, RewindBarRow), cells);
  }
  // Too long for its row: cut.
  HostOverlay longer;
  longer.message = std::string(200, 'a');
  OverlayFrame frame = game;
  DrawOverlay(longer, frame);
  EXPECT_EQ(CellsChanged(frame, game, 0, 0, TextColumns - 1, TextRows - 1), MessageColumns + 2);
}

// What the hosts present: the game's own frame when nothing is over it, else a drawn copy that
// leaves the game's frame as it was.
TEST(WithOverlay, TheGamesFrameItselfOrADrawnCopyBesideIt) {
  const OverlayFrame game = Patterned();
  OverlayFrame scratch{};
  EXPECT_EQ(&WithOverlay({}, game, scratch), &game);

  for (const HostOverlay& overlay : {Shown(true, false), Shown(false, true)}) {
    OverlayFrame drawn = game;
    DrawOverlay(overlay, drawn);
    OverlayFrame frame = game;
    const OverlayFrame& shown = WithOverlay(overlay, frame, scratch);
    EXPECT_EQ(&shown, &scratch);
    EXPECT_TRUE(shown == drawn);
    EXPECT_TRUE(frame == game);
  }
}

}  // namespace
