// Rewinding, saving and loading in the real window, as a player does them: F2 held takes the
// pictures back, letting go plays on from the one shown; F5 saves and F9 goes back to the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "e2e_support.h"
#include "host/picture/overlay.h"
#include "pc/font.h"
#include "png_read.h"

namespace e2e {
namespace {

using RewindTest = WindowTest;

bool TitleSays(GameWindow& game, const std::string& what, Millis timeout) {
  return WaitUntil([&] { return game.Title().find(what) != std::string::npos; }, timeout, 50ms);
}

// The characters on a text row: each cell's where its glyph shows there in some two colours,
// '?' elsewhere.
std::string RowText(const std::function<int(int, int)>& colourAt, int row) {
  std::string text;
  for (int col = 0; col < TextColumns; ++col) {
    char found = '?';
    for (int code = 32; code < 256 && found == '?'; ++code) {
      const auto glyph = FontGlyph(static_cast<uint8_t>(code));
      int colour[2] = {-1, -1};
      bool same = true;
      for (int y = 0; y < 8 && same; ++y)
        for (int x = 0; x < 8 && same; ++x) {
          const int on = glyph[y] >> (7 - x) & 1;
          const int c = colourAt(col * 8 + x, row * 8 + y);
          if (colour[on] < 0) colour[on] = c;
          same = c >= 0 && colour[on] == c && colour[0] != colour[1];
        }
      if (same) found = static_cast<char>(code);
    }
    text += found;
  }
  return text;
}

std::string RowText(const Picture& p, int row) {
  return RowText([&](int x, int y) { return p.At(x, y); }, row);
}

bool Says(const Picture& p, const std::string& what) {
  return RowText(p, MessageRow).find(what) != std::string::npos;
}

// Whether some row of the picture has this text.
bool Lists(const Picture& p, const std::string& what) {
  for (int row = 0; row < TextRows; ++row)
    if (RowText(p, row).find(what) != std::string::npos) return true;
  return false;
}

// The cells of the rewind's bar still full: a full block is one colour, yellow.
int BarLeft(const Picture& p) {
  return p.Count(14, 0, RewindBarRow * 8, ScreenWidth - 1, RewindBarRow * 8 + 7) / 64;
}

// Play begins, the man walks; F2 held brings back the prompt that stood before the first key,
// and once F2 is let go the game waits at that prompt again, its title saying "assisted". The
// recording holds the history as played and replays headless to its end.
TEST_F(RewindTest, HoldingF2TakesThePicturesBackAndPlayGoesOnFromTheOneShown) {
  GameFolder folder(true, true);
  GameWindow game(x(), folder, {"--record", "played.txt"});
  ASSERT_TRUE(game.screenOk()) << "cannot read the X server's windows";
  ASSERT_TRUE(game.FindWindow()) << "no game window; the game said: "
                                 << ReadText(folder / "stderr.txt");
  ASSERT_TRUE(game.WaitForScreen(ShowsBeginPrompt, 30s)) << "the begin-level prompt never showed";
  ASSERT_TRUE(game.Key("space"));
  ASSERT_TRUE(game.WaitForScreen([](const Picture& p) { return !ShowsBeginPrompt(p); }, 5s));
  std::string why;
  ASSERT_TRUE(StepMan(game, &why)) << why;
  ASSERT_TRUE(StepMan(game, &why)) << why;
  EXPECT_EQ(game.Title(), "DELVORIX");

  // The game itself never shows the prompt again in the middle of a level: the pictures went
  // back. Held past it, they stop at the start of the game, from which the prompt comes again.
  ASSERT_TRUE(game.KeyDown("F2"));
  const bool back = game.WaitForScreen(ShowsBeginPrompt, 10s);
  ASSERT_TRUE(game.KeyUp("F2"));
  ASSERT_TRUE(back) << "the prompt never came back while F2 was held";
  EXPECT_TRUE(TitleSays(game, "assisted", 5s)) << game.Title();
  // Play goes on from there: the prompt waits for its key, and the man walks again after it.
  ASSERT_TRUE(game.WaitForScreen(ShowsBeginPrompt, 10s));
  ASSERT_TRUE(game.Key("space"));
  ASSERT_TRUE(game.WaitForScreen([](const Picture& p) { return !ShowsBeginPrompt(p); }, 5s))
      << "the prompt stayed after a key";
  EXPECT_TRUE(StepMan(game, &why)) << why;
  ASSERT_TRUE(AskToQuit(game));
  ASSERT_TRUE(game.Key("y"));
  const auto status = game.process().Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);

  // The recording replays headless to its end.
  Launch l;
  l.argv = {GameBinary().string(), "--headless", "played.txt"};
  l.dir = folder.path().string();
  l.out = folder / "replay-out.txt";
  l.err = folder / "replay-err.txt";
  Process replay(l);
  const auto replayed = replay.Wait(60s);
  ASSERT_TRUE(replayed);
  EXPECT_EQ(*replayed, 0) << ReadText(folder / "replay-err.txt");
}

// F5 writes a save into the game folder; after more play F9 goes back to it: the man stands
// where he stood at the save.
TEST_F(RewindTest, F5SavesAndF9GoesBackToTheSave) {
  GameFolder folder(true, true);
  GameWindow game(x(), folder, {});
  ASSERT_TRUE(game.screenOk()) << "cannot read the X server's windows";
  ASSERT_TRUE(game.FindWindow()) << ReadText(folder / "stderr.txt");
  ASSERT_TRUE(game.WaitForScreen(ShowsBeginPrompt, 30s));
  ASSERT_TRUE(game.Key("space"));
  Picture saved;
  ASSERT_TRUE(
      game.WaitForScreen([](const Picture& p) { return FindMan(p).has_value(); }, 5s, &saved));
  const CellAt man = *FindMan(saved);
  ASSERT_TRUE(game.Key("F5"));
  ASSERT_TRUE(TitleSays(game, "saved delvorix-save-1.txt", 5s)) << game.Title();
  EXPECT_TRUE(std::filesystem::exists(folder / "delvorix-save-1.txt"));
  std::string why;
  ASSERT_TRUE(StepMan(game, &why)) << why;
  ASSERT_TRUE(game.Key("F9"));
  EXPECT_TRUE(game.WaitForScreen([&](const Picture& p) { return FindMan(p) == man; }, 10s))
      << "the man is not back where he was at the save";
  EXPECT_TRUE(TitleSays(game, "assisted", 5s)) << game.Title();
  ASSERT_TRUE(AskToQuit(game));
  ASSERT_TRUE(game.Key("y"));
  const auto status = game.process().Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);

  // Started from the save, the window says so over the picture, and the man is where he was.
  GameWindow loaded(x(), folder, {"--load", "delvorix-save-1.txt"});
  ASSERT_TRUE(loaded.FindWindow()) << ReadText(folder / "stderr.txt");
  EXPECT_TRUE(loaded.WaitForScreen(
      [&](const Picture& p) { return Says(p, "loaded delvorix-save-1.txt") && FindMan(p) == man; },
      10s));
  ASSERT_TRUE(AskToQuit(loaded));
  ASSERT_TRUE(loaded.Key("y"));
  const auto again = loaded.process().Wait(10s);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0);
}

// The window's messages show over the picture, never in the game: F12's screenshot of that very
// moment has the game's picture alone, which the window shows but for the message's row.
// Rewinding shows how much of the minute is left, and a load says so.
TEST_F(RewindTest, MessagesShowOverThePictureAndNeverInTheGame) {
  GameFolder folder(true, true);
  GameWindow game(x(), folder, {});
  ASSERT_TRUE(game.screenOk()) << "cannot read the X server's windows";
  ASSERT_TRUE(game.FindWindow()) << ReadText(folder / "stderr.txt");
  ASSERT_TRUE(game.WaitForScreen(ShowsBeginPrompt, 30s));
  ASSERT_TRUE(game.Key("F12"));
  Picture shown;
  ASSERT_TRUE(game.WaitForScreen([](const Picture& p) { return Says(p, "screenshot delvorix-001.png"); },
                                 5s, &shown))
      << RowText(shown, MessageRow);
  const ::Picture png = ReadPng(folder / "delvorix-001.png");
  // Made larger than the game's picture, in the monitor's proportions: each pixel read at the
  // middle of what it became.
  ASSERT_GE(png.width, ScreenWidth);
  ASSERT_GE(png.height, ScreenHeight);
  const auto pngAt = [&](int x, int y) {
    return NearestEgaColour(png.At((2 * x + 1) * png.width / (2 * ScreenWidth),
                                   (2 * y + 1) * png.height / (2 * ScreenHeight)));
  };
  EXPECT_EQ(RowText(pngAt, MessageRow).find("screenshot"), std::string::npos);
  int differ = 0;
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      differ += y / 8 != MessageRow && pngAt(x, y) != shown.At(x, y);
  EXPECT_EQ(differ, 0) << "the window and the screenshot differ outside the message";

  ASSERT_TRUE(game.Key("F10"));
  EXPECT_TRUE(game.WaitForScreen([](const Picture& p) { return Says(p, "scaling: "); }, 5s));
  ASSERT_TRUE(game.Key("space"));
  std::string why;
  ASSERT_TRUE(StepMan(game, &why)) << why;
  ASSERT_TRUE(game.Key("F5"));
  EXPECT_TRUE(game.WaitForScreen([](const Picture& p) { return Says(p, "saved delvorix-save-1.txt"); }, 5s));
  // Held, F2 says so and shows the bar, which shrinks as the pictures go back.
  ASSERT_TRUE(game.KeyDown("F2"));
  Picture first, later;
  const bool bar = game.WaitForScreen([](const Picture& p) { return Says(p, "rewinding") && BarLeft(p) > 0; },
                                      5s, &first) &&
                   game.WaitForScreen([&](const Picture& p) { return BarLeft(p) < BarLeft(first); }, 10s,
                                      &later);
  ASSERT_TRUE(game.KeyUp("F2"));
  EXPECT_TRUE(bar) << BarLeft(first) << " cells full, then " << BarLeft(later);
  ASSERT_TRUE(game.Key("F9"));
  EXPECT_TRUE(game.WaitForScreen([](const Picture& p) { return Says(p, "loaded delvorix-save-1.txt"); }, 10s));
  ASSERT_TRUE(AskToQuit(game));
  ASSERT_TRUE(game.Key("y"));
  const auto status = game.process().Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

// --no-assists: F2 does not take the game back, and the title says why.
TEST_F(RewindTest, NoAssistsKeepsTheGameAsItIs) {
  GameFolder folder(true, true);
  GameWindow game(x(), folder, {"--no-assists"});
  ASSERT_TRUE(game.screenOk()) << "cannot read the X server's windows";
  ASSERT_TRUE(game.FindWindow()) << ReadText(folder / "stderr.txt");
  ASSERT_TRUE(game.WaitForScreen(ShowsBeginPrompt, 30s));
  ASSERT_TRUE(game.Key("space"));
  std::string why;
  ASSERT_TRUE(StepMan(game, &why)) << why;
  ASSERT_TRUE(game.KeyDown("F2"));
  const bool told = TitleSays(game, "assists are off", 5s) &&
                    game.WaitForScreen([](const Picture& p) { return Says(p, "assists are off"); }, 5s);
  Picture after;
  ASSERT_TRUE(game.WaitForScreen([](const Picture&) { return true; }, 1s, &after));
  ASSERT_TRUE(game.KeyUp("F2"));
  EXPECT_TRUE(told) << game.Title();
  EXPECT_FALSE(ShowsBeginPrompt(after));
  ASSERT_TRUE(game.Key("F5"));
  EXPECT_TRUE(TitleSays(game, "assists are off", 5s)) << game.Title();
  EXPECT_FALSE(std::filesystem::exists(folder / "delvorix-save-1.txt"));
  // The help lists the keys that work here, the assists' not among them; one key closes it
  // and the man walks again at once.
  ASSERT_TRUE(game.Key("F1"));
  Picture help;
  ASSERT_TRUE(game.WaitForScreen([](const Picture& p) { return Lists(p, "F12 a screenshot"); }, 5s,
                                 &help));
  EXPECT_FALSE(Lists(help, "F2 held")) << "the help lists F2";
  EXPECT_FALSE(Lists(help, "F5 saves")) << "the help lists F5";
  EXPECT_FALSE(Lists(help, "F9 ")) << "the help lists F9";
  ASSERT_TRUE(game.Key("space"));
  ASSERT_TRUE(game.WaitForScreen([](const Picture& p) { return !Lists(p, "F12 a screenshot"); }, 5s));
  EXPECT_TRUE(StepMan(game, &why)) << "after the help: " << why;
  ASSERT_TRUE(AskToQuit(game));
  ASSERT_TRUE(game.Key("y"));
  const auto status = game.process().Wait(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace e2e
