// The real program's window on a desktop: the icon it shows, and the picture fitting the window
// whatever happens to the window's size, even with no window manager to help (a bare X server).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/sprites.h"
#include "e2e_support.h"
#include "host/icon.h"
#include "host/x_client.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/picture.h"

namespace e2e {
namespace {

using DesktopTest = WindowTest;

TEST_F(DesktopTest, TheWindowShowsTheManAsItsIcon) {
  GameFolder folder(true, true);
  GameWindow game(x(), folder, {});
  ASSERT_TRUE(game.FindWindow()) << "no game window; the game said: "
                                 << ReadText(folder / "stderr.txt");
  XClient client(x().display().c_str());
  ASSERT_TRUE(client.ok());
  const auto window = client.WindowOf(game.process().pid());
  ASSERT_TRUE(window) << "no window with the program's pid";
  const std::vector<unsigned long> icon = client.Cardinals(*window, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 2u) << "_NET_WM_ICON is not set";
  // Width, height, then ARGB pixels, rows top first.
  ASSERT_EQ(icon[0], 64u);
  ASSERT_EQ(icon[1], 64u);
  ASSERT_EQ(icon.size(), 2u + 64 * 64);

  // The man as the build draws the installed icons, from the same sprite sheet.
  const auto m = std::make_unique<Machine>();
  GraphicsScreen(*m);
  ASSERT_EQ(LoadPicture(*m, folder / "DELVORIX.OVL", 0, 0), 0);
  const SpriteSpec& man = SpriteTable[SpriteMan];
  const IconImage want = DrawIcon(*m, man.x1, man.y1, man.x2, man.y2, 64);
  ASSERT_EQ(want.size, 64);
  int differ = 0, opaque = 0;
  for (size_t i = 0; i < 64 * 64; ++i) {
    const uint8_t* p = &want.rgba[i * 4];
    const unsigned long argb =
        static_cast<unsigned long>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
    differ += (icon[2 + i] & 0xFFFFFFFFu) != argb;
    opaque += p[3] == 255;
  }
  EXPECT_EQ(differ, 0) << "the window's icon is not the man";
  EXPECT_GT(opaque, 64 * 64 / 8) << "hardly anything to see";
  EXPECT_EQ(icon[2] >> 24, 0u) << "the corner is not transparent";
}

TEST_F(DesktopTest, F11WithNoWindowManagerCoversTheScreenAndThePictureFitsTheWindow) {
  GameFolder folder(true, true);
  GameWindow game(x(), folder, {});
  ASSERT_TRUE(game.FindWindow()) << "no game window; the game said: "
                                 << ReadText(folder / "stderr.txt");
  XClient client(x().display().c_str());
  ASSERT_TRUE(client.ok());
  const auto window = client.WindowOf(game.process().pid());
  ASSERT_TRUE(window);
  const auto screen = client.SizeOf(), windowed = client.SizeOf(*window);
  ASSERT_TRUE(screen && windowed);
  ASSERT_NE(*screen, *windowed) << "the window opened as large as the screen";
  Picture before;
  ASSERT_TRUE(game.WaitForScreen(ShowsBeginPrompt, 30s, &before))
      << "the begin-level prompt never showed";
  // Fullscreen and back, twice: the window the server has is the screen, then what it was,
  // and the picture in it is the same each time.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(game.Key("F11"));
    const auto want = i % 2 == 0 ? *screen : *windowed;
    EXPECT_TRUE(WaitUntil([&] { return client.SizeOf(*window) == want; }, 10s))
        << "after F11 number " << i + 1 << " the window is " << client.SizeOf(*window)->first << "x"
        << client.SizeOf(*window)->second << ", not " << want.first << "x" << want.second;
    Picture seen;
    const bool same = game.WaitForScreen(
        [&](const Picture& p) {
          int count = 0;
          Differences(p, before, &count);
          return count == 0;
        },
        10s, &seen);
    EXPECT_TRUE(same) << "after F11 number " << i + 1 << ": " << Differences(seen, before);
  }
}

}  // namespace
}  // namespace e2e
