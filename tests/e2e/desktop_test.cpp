// The real program's window on a desktop: the icon it shows, and the picture fitting the window
// whatever happens to the window's size, even with no window manager to help (a bare X server).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/sprites.h"
#include "e2e_support.h"
#include "host/picture/icon.h"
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

// Where the window is on the screen, as an outsider reads it; the same figure for the same place.
std::optional<std::pair<int, int>> PlaceOf(const XServer& x, Window w) {
  const ToolResult r = RunTool({"xdotool", "getwindowgeometry", std::to_string(w)}, x.display());
  const size_t at = r.out.find("Position: ");
  if (r.status != 0 || at == std::string::npos) return std::nullopt;
  std::istringstream in(r.out.substr(at + 10));
  int px = 0, py = 0;
  char comma = 0;
  if (!(in >> px >> comma >> py) || comma != ',') return std::nullopt;
  return std::pair{px, py};
}

std::string Shown(const std::optional<std::pair<int, int>>& p) {
  return p ? std::to_string(p->first) + "," + std::to_string(p->second) : "nowhere";
}

// The place window.conf remembers, as written.
std::string RememberedPlace(const GameFolder& folder) {
  std::istringstream in(ReadText(folder / "config/delvorix/window.conf"));
  std::string x, y;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("x=", 0) == 0) x = line.substr(2);
    if (line.rfind("y=", 0) == 0) y = line.substr(2);
  }
  return x + "," + y;
}

// A desktop with a window manager that frames windows with a title bar and borders.
class FramedDesktopTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    if (FindProgram("openbox").empty()) GTEST_SKIP() << "openbox is not installed";
    Launch l;
    l.argv = {"openbox"};
    l.env = {{"DISPLAY", x().display()}};
    wm_ = std::make_unique<Process>(l);
    client_ = std::make_unique<XClient>(x().display().c_str());
    ASSERT_TRUE(client_->ok());
    ASSERT_TRUE(WaitUntil(
        [&] { return !client_->Cardinals(client_->Root(), "_NET_SUPPORTING_WM_CHECK").empty(); },
        10s))
        << "openbox did not take over the screen";
  }

  // One start of the game in `folder`: where its window stood once framed, after which the
  // player closes it with the close button.
  std::optional<std::pair<int, int>> StartAndClose(const GameFolder& folder) {
    GameWindow game(x(), folder, {});
    // Generously: on a busy machine the window manager's first start can hold the server a
    // while.
    if (!game.FindWindow(60s)) {
      ADD_FAILURE() << "no game window; the game said: " << ReadText(folder / "stderr.txt");
      return std::nullopt;
    }
    const auto window = client_->WindowOf(game.process().pid());
    if (!window) return std::nullopt;
    // The frame is there once the window manager says how thick it is.
    EXPECT_TRUE(WaitUntil(
        [&] { return client_->Cardinals(*window, "_NET_FRAME_EXTENTS").size() == 4; }, 10s))
        << "the window was never framed";
    std::optional<std::pair<int, int>> place, settled;
    // Settled: the same place twice in a row.
    WaitUntil(
        [&] {
          settled = place;
          place = PlaceOf(x(), *window);
          return place && place == settled;
        },
        5s, 100ms);
    client_->RequestClose(*window);
    EXPECT_EQ(game.process().Wait(20s), 0) << "the close button did not end the game";
    return place;
  }

  XClient& client() { return *client_; }

 private:
  std::unique_ptr<Process> wm_;
  std::unique_ptr<XClient> client_;
};

TEST_F(FramedDesktopTest, ThreeStartsOpenWhereTheLastOneWas) {
  GameFolder folder(true, true);
  std::vector<std::string> places, remembered;
  for (int start = 0; start < 3; ++start) {
    places.push_back(Shown(StartAndClose(folder)));
    remembered.push_back(RememberedPlace(folder));
  }
  EXPECT_NE(places[0], "nowhere");
  EXPECT_EQ(places[1], places[0]) << "the second start moved";
  EXPECT_EQ(places[2], places[0]) << "the third start moved";
  EXPECT_EQ(remembered[1], remembered[0]);
  EXPECT_EQ(remembered[2], remembered[0]);
}

TEST_F(FramedDesktopTest, APlaceOffEveryScreenComesBackOnIt) {
  GameFolder folder(true, true);
  const auto screen = client().SizeOf();
  ASSERT_TRUE(screen);
  // Left of and below the only screen: a monitor since unplugged.
  std::filesystem::create_directories(folder.path() / "config/delvorix");
  std::ofstream(folder / "config/delvorix/window.conf")
      << "x=-4000\ny=" << screen->second + 3000 << "\nwidth=800\nheight=600\n";
  const auto place = StartAndClose(folder);
  ASSERT_TRUE(place);
  // Its top-left corner and a title bar's worth of it on the screen.
  EXPECT_GE(place->first, 0) << Shown(place);
  EXPECT_GE(place->second, 0) << Shown(place);
  EXPECT_LE(place->first + 64, screen->first) << Shown(place);
  EXPECT_LE(place->second + 32, screen->second) << Shown(place);
}

}  // namespace
}  // namespace e2e
