// The window's comforts, none of which changes the game: the ways of scaling and the window's
// own keys, screenshots, game controllers, the pause when the focus goes, the remembered window
// and the latency trace for the benchmarks.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/cells.h"
#include "board/geometry.h"
#include "board/frame.h"
#include "board/sprites.h"
#include "host/hosts.h"
#include "host/picture/layout.h"
#include "host/picture/overlay.h"
#include "host/picture/png.h"
#include "host/push_key.h"
#include "host/sdl/controller.h"
#include "host/sdl/latency.h"
#include "host/sdl/leak_guard.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/window_config.h"
#include "host/files/stats.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/picture.h"
#include "runtime/timer.h"
#include "screen_checks.h"
#include "shell/mainloop.h"
#include "state/game.h"
#include "temp_folder.h"

// Last, and its None undone: Xlib's macros would clash with the names above and below.
#include "e2e/e2e_support.h"
#include "host/x_client.h"
#undef None

namespace {

// The help page and the demo's banner, the one or the other or both.
HostOverlay Shown(bool help, bool demo) {
  HostOverlay overlay;
  overlay.help = help;
  overlay.demo = demo;
  return overlay;
}

// Keys are compared as text so that a failed check prints something readable: Key{13, 28} becomes
// "13/28", and no key at all "none".
std::string Show(const std::optional<Key>& k) {
  if (!k) return "none";
  return std::to_string(k->ascii) + "/" + std::to_string(k->scan);
}

// The press and release lines of a recorded session, without their stamps.
std::vector<std::string> RecordedKeys(const std::string& path) {
  // A line counts when it has at least four words and the third is press or release; the first two
  // are read and dropped. A file that cannot be opened gives an empty list, the same as a session
  // without keys.
  std::vector<std::string> keys;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string at, stamp, op, key;
    if (words >> at >> stamp >> op >> key && (op == "press" || op == "release"))
      keys.push_back(op + " " + key);
  }
  return keys;
}

// Every key in the buffer, taken as the game would.
std::vector<std::string> TakeKeys(Machine& m) {
  // Leaves the buffer empty, so each call returns just the keys that came since the last one.
  std::vector<std::string> keys;
  while (!m.keyboard.buffer.empty()) {
    keys.push_back(Show(m.keyboard.buffer.front()));
    m.keyboard.buffer.pop_front();
  }
  return keys;
}

// Both events go into SDL's queue at once. Nothing happens until the program under test waits and
// the window's host reads the queue, which is why a WaitTicks follows before a test looks at the
// result.
void Tap(SDL_Scancode code, uint16_t mod = KMOD_NONE) {
  for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) PushKey(type, code, mod);
}

// The event is made by hand and put in the queue, so no device with the id `pad` has to exist or
// be open.
void PushButton(SDL_JoystickID pad, SDL_GameControllerButton button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = pad;
  e.cbutton.button = static_cast<Uint8>(button);
  e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

// The value has to fit SDL's signed 16 bits, -32768 to 32767; up and left are the negative ends.
void PushAxis(SDL_JoystickID pad, SDL_GameControllerAxis axis, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = pad;
  e.caxis.axis = static_cast<Uint8>(axis);
  e.caxis.value = static_cast<Sint16>(value);
  SDL_PushEvent(&e);
}

// The window id 1 is the one the tests also look the window up by. It holds as long as the host's
// window is the first that SDL makes in a run.
void PushWindowEvent(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  e.window.windowID = 1;
  SDL_PushEvent(&e);
}

// Works where the machine's host is the window itself. Under a wrap such as Steps the cast to a
// reference would throw std::bad_cast, so those tests take the SdlHost from `inner` instead.
const SdlHost& HostOf(const Machine& m) { return dynamic_cast<const SdlHost&>(*m.host); }

// ---- The controller's keys ----

TEST(ControllerButtonKey, TheButtonsAreTheGamesKeys) {
  // The wanted keys are written as the game gets them, ASCII code and scan code; the arrows have
  // 224 in place of a character. Buttons without a meaning must give nullopt rather than some
  // default key, or a stray shoulder button would act in the game.
  const struct Case {
    SDL_GameControllerButton button;
    std::optional<Key> want;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, Key{224, 72}},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key{224, 80}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key{224, 75}},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key{224, 77}},
      {SDL_CONTROLLER_BUTTON_A, Key{13, 28}},
      {SDL_CONTROLLER_BUTTON_B, Key{27, 1}},
      {SDL_CONTROLLER_BUTTON_X, Key{'n', 49}},
      {SDL_CONTROLLER_BUTTON_Y, Key{'y', 21}},
      {SDL_CONTROLLER_BUTTON_START, Key{'p', 25}},
      {SDL_CONTROLLER_BUTTON_BACK, std::nullopt},
      {SDL_CONTROLLER_BUTTON_GUIDE, std::nullopt},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, std::nullopt},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, std::nullopt},
      {SDL_CONTROLLER_BUTTON_INVALID, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Show(ControllerButtonKey(c.button)), Show(c.want))
        << SDL_GameControllerGetStringForButton(c.button);
}

// The function keeps no state of its own: the caller hands in the last direction. So the same
// stick position can have two right answers, as StickReleaseAt + 1000 does: not yet a press coming
// from None, though a held Right would last down to StickReleaseAt.
TEST(NextStickDirection, ADeadZoneAndHysteresisAroundEachDirection) {
  using enum StickDirection;
  // The rows at the diagonal fix how far round the stick must go before the direction changes.
  // From Right, y at 24000 against x at 20000 is 1.2 times as far out and Right stays; 25000
  // against 18000 is about 1.4 times and it becomes Down. Without that margin a stick resting near
  // the diagonal would flicker between two keys.
  const struct Case {
    const char* name;
    StickDirection was;
    int x, y;
    StickDirection want;
  } cases[] = {
      {"resting", None, 0, 0, None},
      {"just inside the dead zone", None, StickPressAt - 1, 0, None},
      {"out of it", None, StickPressAt, 0, Right},
      {"left, full", None, -32768, 0, Left},
      {"up is negative y", None, 0, -20000, Up},
      {"down", None, 0, 32767, Down},
      {"the axis furthest out wins", None, 17000, -25000, Up},
      {"held while on the way back", Right, StickReleaseAt, 0, Right},
      {"let go nearer the middle", Right, StickReleaseAt - 1, 0, None},
      {"not pressed again on the way back out", None, StickReleaseAt + 1000, 0, None},
      {"kept past the diagonal", Right, 20000, 24000, Right},
      {"until well round", Right, 18000, 25000, Down},
      {"kept on the other side too", Down, 24000, 20000, Down},
      {"straight over to the other side", Right, -30000, 0, Left},
      {"let go past the middle inside the zone", Up, 0, 5000, None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int>(NextStickDirection(c.was, c.x, c.y)), static_cast<int>(c.want))
        << c.name;
}

// A function key is the window's with or without a modifier, as the Shift and Ctrl rows show,
// while Enter is the window's with Alt alone and otherwise stays the game's. F6 is listed because
// it lies among the window's keys and yet belongs to the game.
TEST(WindowKeyOf, F1F2F3F5F7F8F9F10F11F12AndAltEnterAreTheWindows) {
  const struct Case {
    SDL_Scancode code;
    uint16_t mod;
    WindowKey want;
  } cases[] = {
      {SDL_SCANCODE_F11, KMOD_NONE, WindowKey::Fullscreen},
      {SDL_SCANCODE_RETURN, KMOD_LALT, WindowKey::Fullscreen},
      {SDL_SCANCODE_F10, KMOD_NONE, WindowKey::Scaling},
      {SDL_SCANCODE_F10, KMOD_LSHIFT, WindowKey::Scaling},
      {SDL_SCANCODE_F12, KMOD_NONE, WindowKey::Screenshot},
      {SDL_SCANCODE_F1, KMOD_NONE, WindowKey::Help},
      {SDL_SCANCODE_F1, KMOD_LCTRL, WindowKey::Help},
      {SDL_SCANCODE_F7, KMOD_NONE, WindowKey::VolumeDown},
      {SDL_SCANCODE_F8, KMOD_NONE, WindowKey::VolumeUp},
      {SDL_SCANCODE_F2, KMOD_NONE, WindowKey::Rewind},
      {SDL_SCANCODE_F5, KMOD_LSHIFT, WindowKey::QuickSave},
      {SDL_SCANCODE_F9, KMOD_NONE, WindowKey::QuickLoad},
      {SDL_SCANCODE_F6, KMOD_NONE, WindowKey::None},
      {SDL_SCANCODE_F3, KMOD_NONE, WindowKey::Stats},
      {SDL_SCANCODE_RETURN, KMOD_NONE, WindowKey::None},
      {SDL_SCANCODE_P, KMOD_NONE, WindowKey::None},
  };
  for (const Case& c : cases) {
    SDL_Keysym sym{};
    sym.scancode = c.code;
    sym.mod = c.mod;
    EXPECT_EQ(static_cast<int>(WindowKeyOf(sym)), static_cast<int>(c.want))
        << SDL_GetScancodeName(c.code) << " mod " << c.mod;
  }
}

// ---- The remembered window ----

TEST(WindowConfig, ReadsWhatItWritesAndPassesOverWhatItCannotRead) {
  // The wanted values stand in the order x, y, width, height, fullscreen, scale, volume, keys. A
  // position or a size counts as a pair: with one half missing or unreadable the other half is
  // dropped too. A volume of 0 is a value of its own, not the same as no volume.
  const struct Case {
    const char* name;
    const char* text;
    WindowConfig want;
  } cases[] = {
      {"all of it",
       "x=10\ny=-20\nwidth=800\nheight=600\nfullscreen=1\nscale=whole\nvolume=35\n",
       {10, -20, 800, 600, true, ScaleMode::Whole, 35, {}}},
      {"silent", "volume=0\n", {std::nullopt, std::nullopt, 0, 0, false, std::nullopt, 0, {}}},
      {"a volume out of range or no number", "volume=101\nvolume=-1\nvolume=loud\n", {}},
      {"nothing", "", {}},
      {"spaces, comments and Windows line ends",
       "# a note\r\n x = 5 \r\nwidth=640\r\ny=7\r\nheight=480\r\n",
       {5, 7, 640, 480, false, std::nullopt, std::nullopt, {}}},
      {"half a position, half a size", "x=5\nwidth=700\n", {}},
      {"bad numbers", "x=1e3\ny=\nwidth=12O0\nheight=-600\nfullscreen=2\n", {}},
      {"out of range", "x=99999999999\ny=0\nwidth=10\nheight=99999\n", {}},
      {"a bad line keeps what came before",
       "x=3\ny=4\nx=left\nscale=sharp\nscale=blurry\nvolume=60\nvolume=6O\n",
       {3, 4, 0, 0, false, ScaleMode::Sharp, 60, {}}},
      {"keys bound to others; a key or a name it does not know, a key bound to itself",
       "key.KeyJ=ArrowLeft\nkey.KeyK=KeyA\nkey.KeyK=F3\nkey.Nope=KeyA\nkey.KeyA=Nope\n"
       "key.KeyL=KeyL\nkey.=KeyA\n",
       [] {
         WindowConfig c;
         // The numbers are SDL scancodes. K is bound twice in the text and the later line wins, so
         // KeyA does not appear; L bound to itself is left out.
         c.keys = {{0x0D, 0x50}, {0x0E, 0x3C}};  // J as the left arrow, K as F3
         return c;
       }()},
      {"no = at all, unknown names, binary",
       "fullscreen\nzoom=3\n\x01\xff=\x80\nfullscreen=1\nwidth=1000\nheight=750\n",
       {std::nullopt, std::nullopt, 1000, 750, true, std::nullopt, std::nullopt, {}}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    const WindowConfig got = ParseWindowConfig(in);
    EXPECT_TRUE(got == c.want) << c.name << ": read back\n" << WindowConfigText(got);
    // What was understood, even from a damaged text, must survive being written and read once
    // more. Otherwise the settings would drift a little with every start of the window.
    std::istringstream again(WindowConfigText(got));
    EXPECT_TRUE(ParseWindowConfig(again) == got) << c.name << ": written and read again";
  }
}

TEST(WindowConfig, SavedByRenamingANewFileOverTheOldInAFolderItMakes) {
  const TempFolder folder("window-config");
  // Neither "deep" nor "er" exists yet, so saving has to make both levels.
  const std::string path = (folder.path() / "deep" / "er" / "window.conf").string();
  const WindowConfig first{1, 2, 640, 480, false, ScaleMode::Nearest, 70, {}};
  ASSERT_TRUE(SaveWindowConfig(path, first));
  EXPECT_TRUE(LoadWindowConfig(path) == first);
  // Nearly everything is unset here while the first config had it all, so a value left over from
  // the old file would show.
  const WindowConfig second{std::nullopt, std::nullopt, 0, 0, true, std::nullopt, std::nullopt, {}};
  ASSERT_TRUE(SaveWindowConfig(path, second));
  EXPECT_TRUE(LoadWindowConfig(path) == second);
  // Nothing else left beside it.
  int files = 0;
  // Counting the files catches a temporary one that was written but not renamed.
  for ([[maybe_unused]] const auto& f :
       std::filesystem::directory_iterator(folder.path() / "deep" / "er"))
    ++files;
  EXPECT_EQ(files, 1);
  // A file where the folder should be: it cannot save, and says so.
  WriteBytes(folder.path() / "blocked", "x");
  std::string why;
  const std::string blocked = (folder.path() / "blocked" / "window.conf").string();
  EXPECT_FALSE(SaveWindowConfig(blocked, first, &why));
  // Only the start is compared: the name goes on after ".new" with the process id, as the check
  // further down spells out.
  EXPECT_EQ(why.rfind("cannot write " + blocked + ".new", 0), 0u) << why;
  EXPECT_TRUE(why.ends_with(": Not a directory")) << why;
  // A folder where the file should be: the new file cannot take its place, and goes.
  const std::filesystem::path taken = folder.path() / "taken.conf";
  // The folder has something in it, so a rename can neither replace it nor pass it off as an empty
  // one.
  std::filesystem::create_directories(taken / "inside");
  EXPECT_FALSE(SaveWindowConfig(taken.string(), first, &why));
  EXPECT_EQ(why, "cannot write " + taken.string() + ": Is a directory");
  // The process id is part of the temporary name, and the leftover must be looked for under
  // exactly that name.
  EXPECT_FALSE(std::filesystem::exists(taken.string() + ".new" + std::to_string(getpid())));
  // A missing file is no error but the default settings, as on a first start.
  EXPECT_TRUE(LoadWindowConfig((folder.path() / "missing.conf").string()) == WindowConfig{});
}

// The window keeps its place while a piece of at least 64 by 32 pixels shows on some screen,
// enough to take hold of its title bar; otherwise it is moved just far enough to lie inside the
// nearest screen. An unset x and y in the result mean centred.
TEST(PlaceOnScreens, WhereItWasIfItCanBeTakenHoldOfElseInsideTheNearestScreen) {
  // Two monitors side by side, the right one lower and smaller.
  const std::vector<ScreenArea> two = {{0, 0, 1920, 1080}, {1920, 200, 1280, 800}};
  // 800 by 600 unless a case says otherwise, which is where the 800 and 600 hidden in the wanted
  // places come from.
  const auto at = [](int x, int y, int w = 800, int h = 600) {
    WindowConfig c;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    return c;
  };
  // The pair at the edge differs by one pixel. At x 1856, y 1048 the first screen shows 64 by 32
  // and the window stays; at x 1857, y -568 it shows 63 by 32, so the window moves to 1920 - 800 =
  // 1120 and y 0. Below the right screen, 2500,1500 is held to 1920 + 1280 - 800 = 2400 and 200 +
  // 800 - 600 = 400. A window larger than its screen gets the top left corner, so that its title
  // bar can be reached.
  const struct Case {
    const char* name;
    WindowConfig last;
    std::vector<ScreenArea> screens;
    WindowPlace want;
  } cases[] = {
      {"never placed: centred", {}, two, {}},
      {"no screen known: centred", at(10, 10), {}, {}},
      {"on the first", at(100, 50), two, {100, 50, 0}},
      {"on the second", at(2000, 300), two, {2000, 300, 1}},
      {"mostly off, but a title bar's worth shows", at(1920 - 64, 1080 - 32), two,
       {1920 - 64, 1080 - 32, 0}},
      {"too little shows", at(1920 - 63, -568), two, {1920 - 800, 0, 0}},
      {"the right monitor unplugged", at(2000, 300), {{0, 0, 1920, 1080}}, {1120, 300, 0}},
      {"below the right one", at(2500, 1500), two, {2400, 400, 1}},
      {"far off to the left and above", at(-5000, -5000), two, {0, 0, 0}},
      {"larger than the screen it comes back to", at(3000, 100, 2000, 1200),
       {{0, 0, 1920, 1080}}, {0, 0, 0}},
      {"a place with no size", at(5000, 10, 0, 0), {{0, 0, 1920, 1080}}, {1920 - 64, 10, 0}},
  };
  for (const Case& c : cases) {
    const WindowPlace got = PlaceOnScreens(c.last, c.screens);
    EXPECT_TRUE(got == c.want) << c.name << ": " << (got.x ? std::to_string(*got.x) : "centred")
                               << "," << (got.y ? std::to_string(*got.y) : "centred")
                               << " on screen " << got.screen;
  }
}

// F12 takes the first free name and never writes over a file that is there; when it cannot
// write, it says which file and why.
TEST(Screenshot, TakesTheFirstFreeNameAndSaysWhyItCouldNot) {
  // The names below are relative, so this relies on TempFolder making its folder the working one.
  const TempFolder folder("screenshot");
  WriteBytes("delvorix-001.png", "the user's own");
  const auto m = std::make_unique<Machine>();
  std::string why;
  // 001 is taken by the user's file, so the first shot is 002; that shot then takes the name
  // itself and the next is 003.
  EXPECT_EQ(SaveScreenshot(*m, ".", why), "delvorix-002.png") << why;
  EXPECT_EQ(SaveScreenshot(*m, ".", why), "delvorix-003.png") << why;
  // The user's file is read again after both shots, since a wrong choice of name would have cost
  // its contents.
  EXPECT_EQ(ReadBytes("delvorix-001.png"), "the user's own");
  EXPECT_EQ(ReadBytes("delvorix-002.png").substr(1, 3), "PNG");
  EXPECT_EQ(SaveScreenshot(*m, "gone", why), std::nullopt);
  EXPECT_EQ(why, "cannot write gone/delvorix-001.png: No such file or directory");
  // /dev/full is a device and not a folder, so opening a file under it fails even for a user who
  // may write anywhere.
  EXPECT_EQ(SaveScreenshot(*m, "/dev/full", why), std::nullopt);
  EXPECT_EQ(why, "cannot write /dev/full/delvorix-001.png: Not a directory");
}

// An empty or relative XDG_CONFIG_HOME is passed over as if it were unset, as the XDG rules ask.
// With neither variable there is no place to write, and the path is empty.
TEST(WindowConfigPath, XdgConfigHomeWhenAbsoluteElseHome) {
  // Copied into a string because the pointer from getenv may no longer hold after the setenv calls
  // below.
  const auto keep = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto put = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  };
  // Both are put back at the end. The loop uses EXPECT and not ASSERT, so a failed case does not
  // leave the function early and the other tests still get the real environment.
  const auto xdg = keep("XDG_CONFIG_HOME"), home = keep("HOME");
  const struct Case {
    std::optional<std::string> xdg, home;
    std::string want;
  } cases[] = {
      {"/cfg", "/home/p", "/cfg/delvorix/window.conf"},
      {std::nullopt, "/home/p", "/home/p/.config/delvorix/window.conf"},
      {"", "/home/p", "/home/p/.config/delvorix/window.conf"},
      {"relative/cfg", "/home/p", "/home/p/.config/delvorix/window.conf"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    put("XDG_CONFIG_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(WindowConfigPath(), c.want) << c.xdg.value_or("(unset)");
  }
  put("XDG_CONFIG_HOME", xdg);
  put("HOME", home);
}

// ---- The latency trace ----

std::vector<std::string> Lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The log ties a key to the picture number shown when the key arrived, and waits for a present
// with another number. Times are in nanoseconds apart from SDL's own stamp, which is in
// milliseconds.
TEST(LatencyLog, EachKeyGetsTheFirstPresentOfAnotherPictureOrNoneAfterASecond) {
  const TempFolder folder("latency");
  const auto path = folder.path() / "latency.log";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The log lives in this inner block so that its destructor has run, and has written the key
    // still open, before the file is read.
    LatencyLog log(f);
    log.Key(true, "Left", 100, 1'000, 3);
    log.Key(false, "Left", 120, 21'000'000, 3);
    log.Presented(3, 5'000'000);  // the picture the keys came to: not theirs
    // Picture 4 is the first that differs from 3, so it answers both the press and the release of
    // Left, each with the same time of 30000000.
    log.Presented(4, 30'000'000);
    // The space in the name is written as an underscore; a raw space would add a word and shift
    // the columns for whoever splits the line.
    log.Key(true, "Keypad 8", 300, 100'000'000, 4);
    // 950 ms after the key: still waiting. The next call comes 1 ns past a full second, and the
    // key is written off as none.
    log.GiveUp(1'050'000'000);
    log.GiveUp(1'100'000'001);
    log.Key(true, "Right", 400, 2'000'000'000, 4);
    // A second and 1 ns after Right arrived, so this present is refused although it does show
    // another picture.
    log.Presented(5, 3'000'000'001);  // too late
    log.Key(true, "Up", 500, 4'000'000'000, 5);
  }  // the program ends before anything shows
  EXPECT_EQ(Lines(path), (std::vector<std::string>{
                             "# event key sdl_ms received_ns presented_ns",
                             "down Left 100 1000 30000000",
                             "up Left 120 21000000 30000000",
                             "down Keypad_8 300 100000000 none",
                             "down Right 400 2000000000 none",
                             "down Up 500 4000000000 none",
                         }));
}

// ---- The window itself, under an X server ----

// Each test on an X server of its own where there is Xvfb: another test's window opening on a
// shared one takes the focus, and a lost focus lets go of every key and pauses play.
class WindowComfort : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves display_ empty, which is how TearDown knows that DISPLAY was not touched.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
    // The last argument 0 keeps a driver that is already set, so whoever runs the tests can choose
    // another.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    x_ = std::make_unique<e2e::XServer>();
    if (!x_->ok()) GTEST_SKIP() << x_->whyNot();
    // Saved before DISPLAY is pointed at the test's own server. It has to change before the window
    // opens, since SDL reads it when its video starts.
    display_ = std::getenv("DISPLAY");
    setenv("DISPLAY", x_->display().c_str(), 1);
    folder_ = std::make_unique<TempFolder>("window-comfort");
  }
  void TearDown() override {
    if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
  }
  std::filesystem::path In(const std::string& name) const { return folder_->path() / name; }

  std::unique_ptr<e2e::XServer> x_;
  std::string display_;                 // the one the tests were given
  std::unique_ptr<TempFolder> folder_;  // the game folder, and the working folder
};

// Each of the window's keys is tapped once or more, then F6, which is the game's. The keyboard
// buffer and the recorded session must both hold F6 and nothing else: a window key in the session
// would be played to the game in a replay.
TEST_F(WindowComfort, TheWindowsOwnKeysNeverReachTheGameNorTheRecording) {
  const std::string record = In("session.txt").string();
  // Filled inside the program and checked after RunWindow returns, when the recording has been
  // closed and can be read as well.
  std::vector<std::string> keys, modes, titles;
  std::vector<int> volumes;
  bool screenshot = false, helpOpen = false, helpClosed = false;
  WindowOptions options;
  options.recordPath = record;
  const int status = RunWindow(options, [&](Machine& m) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    const SdlHost& host = HostOf(m);
    GraphicsScreen(m);
    // Three taps go once round the ways of scaling, from sharp to whole, nearest and back to
    // sharp.
    for (int i = 0; i < 3; ++i) {
      Tap(SDL_SCANCODE_F10);
      WaitTicks(m, 2);
      modes.push_back(ScaleModeName(host.presenter().scaleMode()));
      titles.push_back(SDL_GetWindowTitle(window));
    }
    // Fullscreen is switched an even number of times, on and off by F11 and again by Alt and
    // Enter, so the window ends as it began.
    Tap(SDL_SCANCODE_F11);
    Tap(SDL_SCANCODE_F11);
    Tap(SDL_SCANCODE_RETURN, KMOD_LALT);
    Tap(SDL_SCANCODE_RETURN, KMOD_LALT);
    Tap(SDL_SCANCODE_F12);
    // F8 comes first at full volume and must stay at 100 instead of going past it; the two F7 then
    // go down in tens to 90 and 80.
    for (const SDL_Scancode volume : {SDL_SCANCODE_F8, SDL_SCANCODE_F7, SDL_SCANCODE_F7}) {
      Tap(volume);
      WaitTicks(m, 1);
      volumes.push_back(host.volume());
    }
    // The title holds the latest note, so after the last F7 it tells the volume and no longer the
    // scaling.
    titles.push_back(SDL_GetWindowTitle(window));
    Tap(SDL_SCANCODE_F1);
    WaitTicks(m, 2);
    helpOpen = host.overlay().help;
    Tap(SDL_SCANCODE_A);  // closes the help page, and only that
    WaitTicks(m, 2);
    helpClosed = !host.overlay().help;
    // Rewinding, saving and loading are the window's too, and do nothing without a session.
    for (const SDL_Scancode assist : {SDL_SCANCODE_F2, SDL_SCANCODE_F5, SDL_SCANCODE_F9})
      Tap(assist);
    Tap(SDL_SCANCODE_F6);  // the game's, for comparison
    WaitTicks(m, 4);
    // A relative name: the screenshot lands in the working folder, which is the fixture's.
    screenshot = std::filesystem::exists("delvorix-001.png");
    keys = TakeKeys(m);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(modes, (std::vector<std::string>{"whole", "nearest", "sharp"}));
  EXPECT_EQ(titles,
            (std::vector<std::string>{"DELVORIX - scaling: whole", "DELVORIX - scaling: nearest",
                                      "DELVORIX - scaling: sharp", "DELVORIX - volume: 80%"}));
  EXPECT_EQ(volumes, (std::vector<int>{100, 90, 80}));
  EXPECT_TRUE(helpOpen);
  EXPECT_TRUE(helpClosed);
  EXPECT_TRUE(screenshot);
  EXPECT_EQ(keys, (std::vector<std::string>{"0/64"}));
  EXPECT_EQ(RecordedKeys(record), (std::vector<std::string>{"press f6", "release f6"}));
  EXPECT_FALSE(std::filesystem::exists("delvorix-save-1.txt"));
}

// Names 001 and 003 are taken beforehand, so the two shots have to go to 002 and 004. Each is
// compared byte for byte with what WriteScreenPng makes of the same screen.
TEST_F(WindowComfort, F12WritesTheHeadlessShotAt4By3WithoutWritingOverAFile) {
  WriteBytes(In("delvorix-001.png"), "the player's own");
  WriteBytes(In("delvorix-003.png"), "and another");
  // An ASSERT inside the program leaves only the lambda, not the test. This flag tells the test
  // whether the program got to its end.
  bool drawnAgain = false;
  const int status = RunWindow({}, [&](Machine& m) {
    GraphicsScreen(m);
    FillBox(m, 20, 30, 400, 150, 14);
    PrintAt(m, "SCREENSHOT", 3, 5, 15, 1);
    WaitTicks(m, 2);
    Tap(SDL_SCANCODE_F12);
    // The host handles F12 during this wait. Without it the second FillBox could be drawn before
    // the first shot is taken.
    WaitTicks(m, 2);
    ASSERT_TRUE(WriteScreenPng("first.png", m, true));
    // Changes the picture, so that a second shot which merely repeated the first would be found
    // out.
    FillBox(m, 300, 100, 639, 199, 4);
    Tap(SDL_SCANCODE_F12);
    WaitTicks(m, 2);
    ASSERT_TRUE(WriteScreenPng("second.png", m, true));
    drawnAgain = true;
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(drawnAgain);
  EXPECT_EQ(ReadBytes(In("delvorix-001.png")), "the player's own");
  EXPECT_EQ(ReadBytes(In("delvorix-003.png")), "and another");
  const std::string first = ReadBytes(In("first.png")), second = ReadBytes(In("second.png"));
  EXPECT_GT(first.size(), 1000u);
  EXPECT_NE(first, second);
  // Compared with == inside EXPECT_TRUE, so that a failure does not print two PNG files as text.
  EXPECT_TRUE(ReadBytes(In("delvorix-002.png")) == first) << "not the headless shot";
  EXPECT_TRUE(ReadBytes(In("delvorix-004.png")) == second) << "not the headless shot";
}

// Goes through tapped buttons, a held stick, a stick turned from one direction to the next and a
// controller that vanishes while it holds keys. What counts is that each press is followed by its
// release, in the keyboard as in the recording.
TEST_F(WindowComfort, AControllersEventsAreHeldKeysThroughTheKeyboardAndTheRecording) {
  const std::string record = In("session.txt").string();
  std::vector<std::string> tapped, stick, diagonal, afterRemoval;
  size_t heldRepeats = 0;
  WindowOptions options;
  options.recordPath = record;
  const int status = RunWindow(options, [&](Machine& m) {
    // A controller that was never announced, as a late or odd device may be.
    constexpr SDL_JoystickID pad = 77;
    for (const auto button :
         {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
          SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_GUIDE}) {
      PushButton(pad, button, true);
      PushButton(pad, button, false);
    }
    // Six buttons were tapped, but Guide has no key, so five are expected.
    WaitTicks(m, 3);
    tapped = TakeKeys(m);

    // Held right for a second: the keyboard's own repeats follow, as for a held key.
    PushAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000);
    WaitTicks(m, 18);
    // Counted and flushed while the stick is still out, since the number of repeats depends on
    // timing. What comes after the flush is then exact: no key at all.
    heldRepeats = m.keyboard.buffer.size();
    FlushKeys(m);
    PushAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 12000);   // on the way back: still held
    PushAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);       // let go
    PushAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 30000);  // the right stick does nothing
    WaitTicks(m, 3);
    // Empty means three things at once: the move back to 12000 made no new press, letting go ended
    // the repeats, and the right stick gave no key.
    stick = TakeKeys(m);

    // Up, then round past the diagonal to the left: up comes up as left goes down.
    PushAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -30000);
    PushAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -20000);  // the diagonal: still up
    PushAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -5000);   // well round: left
    WaitTicks(m, 3);
    // Two keys and not three: at the diagonal, with -20000 against -30000, up was kept. The
    // recording shows the release of up before the press of left, so the two are not held
    // together.
    diagonal = TakeKeys(m);

    // Pulled out while the d-pad is held: its key comes up.
    PushButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = pad;
    SDL_PushEvent(&removed);
    WaitTicks(m, 12);  // past the keyboard's repeat delay: a key still down would repeat
    afterRemoval = TakeKeys(m);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tapped, (std::vector<std::string>{"13/28", "27/1", "110/49", "121/21", "112/25"}));
  // The exact number hangs on the keyboard's delay and rate, so a lower bound is all that is
  // asked.
  EXPECT_GE(heldRepeats, 3u) << "one press and its repeats";
  EXPECT_TRUE(stick.empty());
  EXPECT_EQ(diagonal, (std::vector<std::string>{"224/72", "224/75"}));
  EXPECT_EQ(afterRemoval, (std::vector<std::string>{"224/80"}));
  EXPECT_EQ(
      RecordedKeys(record),
      (std::vector<std::string>{
          "press enter", "release enter", "press esc", "release esc", "press n", "release n",
          "press y", "release y", "press p", "release p", "press right", "release right",
          "press up", "release up", "press left", "press down", "release down", "release left"}));
}

TEST_F(WindowComfort, AVirtualControllerPluggedInDuringPlayIsOpenedAndPlays) {
  // Controllers are read only while the window has the focus, which a bare X server may not
  // give it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // -1 is no possible count, so it shows if the program stopped before it could look.
  int opened = -1, openAfterUnplug = -1;
  std::vector<std::string> keys, afterUnplug;
  const int status = RunWindow({}, [&](Machine& m) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    // This is a device index, which can change as devices come and go; the calls that follow need
    // the joystick itself, reached by its instance id.
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    WaitTicks(m, 3);
    opened = HostOf(m).controllers();
    // SDL finds a joystick by its instance id only once somebody has opened it, so a null here
    // means that the window did not take up the new controller.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(joystick, nullptr) << "the window did not open it";
    // A virtual button is a state that SDL looks at when it updates its joysticks, not an event in
    // a queue. It has to stay pressed across a wait; pressed and released between two updates it
    // would leave no trace.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    WaitTicks(m, 2);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, SDL_RELEASED);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    WaitTicks(m, 2);
    keys = TakeKeys(m);
    // The stick is still fully down, so removing the device has to let go of the key as well.
    SDL_JoystickDetachVirtual(index);
    WaitTicks(m, 15);  // past the keyboard's repeat delay: down must have come up
    afterUnplug = TakeKeys(m);
    openAfterUnplug = HostOf(m).controllers();
  });
  EXPECT_EQ(status, 0);
  // Expects no other controller on the computer that runs the test; a real one would be counted
  // too.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(keys, (std::vector<std::string>{"112/25", "224/80"}));
  EXPECT_TRUE(afterUnplug.empty()) << afterUnplug.size() << " repeats";
  EXPECT_EQ(openAfterUnplug, 0);
}

// The controller is attached before RunWindow, so it is there when the window starts, unlike in
// the test above where it arrives during play.
TEST_F(WindowComfort, AControllerPluggedInBeforeTheWindowOpensIsOpenedToo) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  {
    // D-Bus keeps what it sets up for SDL's joysticks, as it does for the window's.
    const SystemLibraryAllocations setUp;
    // SDL's joysticks have to be running before a virtual one can be attached, and they stay up
    // until the window starts SDL for itself.
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  }
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0) << SDL_GetError();
  int opened = -1;
  std::vector<std::string> keys;
  const int status = RunWindow({}, [&](Machine& m) {
    WaitTicks(m, 3);
    opened = HostOf(m).controllers();
    // Device 0 is the virtual pad as long as no other controller is plugged in.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(0));
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, SDL_PRESSED);
    WaitTicks(m, 2);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_X, SDL_RELEASED);
    WaitTicks(m, 2);
    keys = TakeKeys(m);
  });
  SDL_Quit();  // done already as the window closed; harmless again, and the pair of the Init
  EXPECT_EQ(status, 0);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(keys, (std::vector<std::string>{"110/49"}));
}

// A level in play on the window's machine, with its man alone on the Board.
void PlayALevel(Machine& m) {
  // The order matters. The sprite sheet is put on the screen and the sprites are taken from there;
  // then the screen is cleared, the blank cell is taken from the cleared screen, and the board is
  // drawn last.
  Game game(m);
  GraphicsScreen(m);
  if (LoadPicture(m, std::string(DELVORIX_BUILD_DIR) + "/DELVORIX.OVL", 0, 0) != 0)
    StopWithError("no sprite sheet");
  CaptureSprites(game);
  FillBox(m, 0, 0, 639, 199, 0);
  CaptureBlank(game);
  DrawBoardFrame(game);
  // Stamping draws the man and the lines below set where the game believes he is; the two must
  // name the same cell. Tests that move him count from column 1, row 1.
  StampCell(game, SpriteMan, 1, 1);
  game.ManCol = game.ManRow = 1;
  // With both creatures gone nothing but the player's keys moves the man, so a test can say
  // exactly where he will be.
  game.Creature1Gone = game.Creature2Gone = 1;
  game.Men = 8;
  PlayLevel(game);
}

// Reads the box's text back from the screen. The text, with its space at each end, is 17
// characters long, and the 17 in the call must go on matching it.
bool Paused(const Machine& m) {
  return TextAtPixel(m.display, 256, 89, 17, 4, 7) == " GAME PAUSED.... ";
}

// Does something when the game waits and a condition holds, one step after the other.
class Steps : public Host {
 public:
  // `when` is asked at a wait of the game, never in between, so a condition can be noticed a
  // little late. `act` runs once.
  struct Step {
    std::function<bool(const Machine&)> when;
    std::function<void(Machine&)> act;
  };
  // Keeps a reference to the inner host, which must therefore outlive it, and takes over the list
  // of steps.
  Steps(Host& inner, std::vector<Step> steps) : inner_(inner), steps_(std::move(steps)) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    // At most one step is taken per wait, and a step whose condition never holds blocks those
    // after it. The step acts before the inner host runs, so events it pushes are in the queue
    // when the window next reads it. next_ has moved on before act is called, so a step cannot be
    // started twice.
    if (next_ < steps_.size() && steps_[next_].when(m)) steps_[next_++].act(m);
    return inner_.RunUntil(m, until);
  }

 private:
  Host& inner_;
  std::vector<Step> steps_;
  size_t next_ = 0;
};

// Counts emulated time from the start of the machine's clock, not from the step before: After(m,
// 2.0) following After(m, 1.0) leaves one second between them.
bool After(const Machine& m, double seconds) {
  return m.clock.now >= static_cast<uint64_t>(seconds * PitHz);
}

// The focus is lost twice, once in play and once with the pause box already up. The second loss
// must not leave a wish to pause behind, or the game would stop again right after the player's key
// had closed the box.
TEST_F(WindowComfort, TheFocusLostInPlayOpensThePauseBoxAndTheKeyThatClosesItEndsTheWish) {
  uint64_t lostAt = 0, pausedAt = 0;
  // These begin with the values that fail, so a run that ends before its last step cannot pass.
  bool resumed = false, pausedAgain = true;
  WindowOptions options;
  options.wrap = [&](Host& inner) {
    std::vector<Steps::Step> steps = {
        {[](const Machine& m) { return After(m, 0.3); },
         [](const Machine&) { Tap(SDL_SCANCODE_RETURN); }},  // the level begins
        {[](const Machine& m) { return After(m, 1.0); },
         [&](const Machine& m) {
           // Notes the time just before the event is pushed, so that the delay until the pause can
           // be measured in cycles.
           lostAt = m.clock.now;
           PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
         }},
        {[](const Machine& m) { return Paused(m); },
         [&](const Machine& m) {
           pausedAt = m.clock.now;
           // Lost again while the box is up; then the player comes back to a key.
           PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
         }},
        {[&](const Machine& m) { return After(m, 2.0); },
         [](const Machine&) { Tap(SDL_SCANCODE_SPACE); }},
        {[](const Machine& m) { return !Paused(m); }, [&](const Machine&) { resumed = true; }},
        {[](const Machine& m) { return After(m, 3.0); },
         [&](const Machine& m) {
           // Looked at a second after the key, which gives a forgotten wish time to open the box
           // again.
           pausedAgain = Paused(m);
           SDL_Event quit{};
           quit.type = SDL_QUIT;
           SDL_PushEvent(&quit);
         }},
    };
    return std::make_unique<Steps>(inner, std::move(steps));
  };
  const int status = RunWindow(options, PlayALevel);
  EXPECT_EQ(status, 0);
  ASSERT_GT(pausedAt, 0u) << "never paused";
  // Two ticks at most between the lost focus and the visible box. The time is noted at a wait, so
  // it can lie slightly after the box was drawn.
  EXPECT_LE(pausedAt - lostAt, 2 * CyclesPerTick) << "not at the next pass";
  EXPECT_TRUE(resumed);
  EXPECT_FALSE(pausedAgain) << "paused again after the key that ended the pause";
}

// Three runs of the same level, checked half a second after the focus went. The recorded one is
// then replayed without a window, where there is no focus to lose, and has to pause just the same.
TEST_F(WindowComfort, TheFocusLostPausesWhenItStaysLostAndARecordingKeepsItAsAP) {
  const struct Case {
    const char* name;
    bool recording, focusBack;
    bool wantPaused;
  } cases[] = {
      {"lost", false, false, true},
      {"back at once", false, true, false},
      {"lost while recording", true, false, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of what is wanted, so the case fails if the step that looks is never
    // reached.
    bool paused = !c.wantPaused;
    WindowOptions options;
    if (c.recording) options.recordPath = In("session.txt").string();
    options.wrap = [&](Host& inner) {
      std::vector<Steps::Step> steps = {
          {[](const Machine& m) { return After(m, 0.3); },
           [](const Machine&) { Tap(SDL_SCANCODE_RETURN); }},
          {[](const Machine& m) { return After(m, 1.0); },
           [&](const Machine&) {
             PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
             // Queued right behind the loss, so the window can read both before the game's next
             // pass and no pause should come of it.
             if (c.focusBack) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
           }},
          {[](const Machine& m) { return After(m, 1.5); },
           [&](const Machine& m) {
             paused = Paused(m);
             SDL_Event quit{};
             quit.type = SDL_QUIT;
             SDL_PushEvent(&quit);
           }},
      };
      return std::make_unique<Steps>(inner, std::move(steps));
    };
    EXPECT_EQ(RunWindow(options, PlayALevel), 0) << c.name;
    EXPECT_EQ(paused, c.wantPaused) << c.name;
    if (!c.recording) continue;
    // The pause is in the session as the P it became, and the session replays alike.
    const std::vector<std::string> keys = RecordedKeys(options.recordPath);
    // Nobody pressed P: the window turned the lost focus into that key, and a session that left it
    // out would run on in the replay.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"press enter", "release enter", "press p", "release p"}));
    bool replayedPaused = false;
    // No quit and no taps in these steps: the replay gets its keys from the session, and the step
    // merely looks, at the same 1.5 seconds as the live run.
    const HostWrap look = [&](Host& inner) {
      std::vector<Steps::Step> steps = {
          {[](const Machine& m) { return After(m, 1.5); },
           [&](const Machine& m) { replayedPaused = Paused(m); }},
      };
      return std::make_unique<Steps>(inner, std::move(steps));
    };
    EXPECT_EQ(RunHeadless(options.recordPath, "", PlayALevel, look), 0);
    EXPECT_TRUE(replayedPaused) << "the replay did not pause";
  }
}

// What the window shows: the game's picture with the overlay over it.
Presenter::Frame Expected(const Machine& m, const HostOverlay& overlay) {
  // Built from the machine's present state, so it has to be compared while the game stands still
  // or directly at a wait, before the picture can move on.
  Presenter::Frame frame{};
  RenderShown(m, frame);
  DrawOverlay(overlay, frame);
  return frame;
}

// F1 is asked for at 1.0 second, the page is checked and closed at 2.0, and the game is checked at
// 2.5. The window has to end the pause it caused by itself: one key closes the page, and no second
// one is needed to play on.
TEST_F(WindowComfort, F1InPlayShowsTheHelpOverTheGamesOwnPauseAndOneKeyGoesBackToPlay) {
  const std::string record = In("session.txt").string();
  uint64_t askedAt = 0, pausedAt = 0;
  bool helpShown = false, closedShowsGame = false, resumed = false;
  WindowOptions options;
  options.recordPath = record;
  const SdlHost* sdl = nullptr;  // under the steps
  options.wrap = [&](Host& inner) {
    // The machine's host is the Steps object here, so HostOf would throw. The window is taken from
    // `inner` before it is wrapped.
    sdl = &dynamic_cast<const SdlHost&>(inner);
    std::vector<Steps::Step> steps = {
        {[](const Machine& m) { return After(m, 0.3); },
         [](const Machine&) { Tap(SDL_SCANCODE_RETURN); }},  // the level begins
        {[](const Machine& m) { return After(m, 1.0); },
         [&](const Machine& m) {
           askedAt = m.clock.now;
           Tap(SDL_SCANCODE_F1);
         }},
        {[](const Machine& m) { return Paused(m); },
         [&](const Machine& m) { pausedAt = m.clock.now; }},
        {[](const Machine& m) { return After(m, 2.0); },
         [&](const Machine& m) {
           // Both the flag and the picture are checked, since the page could be marked open
           // without being drawn.
           helpShown =
               sdl->overlay().help && sdl->presenter().shown() == Expected(m, sdl->overlay());
           // An arrow is chosen on purpose: if it slipped through to the game, the recording would
           // show it.
           Tap(SDL_SCANCODE_LEFT);  // closes the page; the man does not move
         }},
        {[](const Machine& m) { return After(m, 2.5); },
         [&](const Machine& m) {
           // The page's pause ended with it: the game plays on, nothing over it.
           resumed = !Paused(m) && !sdl->overlay().help;
           // The whole frame must equal the bare game's, so a remnant of the page would be
           // noticed.
           closedShowsGame = sdl->presenter().shown() == Expected(m, {});
           SDL_Event quit{};
           quit.type = SDL_QUIT;
           SDL_PushEvent(&quit);
         }},
    };
    return std::make_unique<Steps>(inner, std::move(steps));
  };
  EXPECT_EQ(RunWindow(options, PlayALevel), 0);
  ASSERT_GT(pausedAt, 0u) << "never paused";
  EXPECT_LE(pausedAt - askedAt, 2 * CyclesPerTick) << "not at the next pass";
  EXPECT_TRUE(helpShown) << "the window did not show the help page over the game";
  EXPECT_TRUE(resumed) << "still paused after the page closed";
  EXPECT_TRUE(closedShowsGame);
  // The session holds the pause as the P it became and the key the page ended it with; not F1,
  // nor the key that closed the page, which never reached the game (the man did not move).
  EXPECT_EQ(RecordedKeys(record),
            (std::vector<std::string>{"press enter", "release enter", "press p", "release p",
                                      "press space", "release space"}));
}

// The page is given a file with one damaged line. It must show what could be read from the others,
// and the file must not be written anew just because it was looked at.
TEST_F(WindowComfort, F3ShowsTheGamesHistoryOverThePictureAndAnyKeyClosesIt) {
  const std::string stats = In("delvorix-stats.txt").string();
  WriteBytes(stats, "games=3\nbest_score=4500\nthis line is damaged\n");
  // The same numbers as in the file, built by hand; the page's lines are then compared with
  // StatsLines of these.
  PlayStats kept;
  kept.games = 3;
  kept.best = 4500;
  bool pageShown = false, gameUnderIt = false, closed = false;
  std::vector<std::string> keys;
  const int status = RunWindow({}, [&](Machine& m) {
    // Cast here and not through HostOf, which gives a const host, because KeepStats changes it.
    SdlHost& host = dynamic_cast<SdlHost&>(*m.host);
    host.KeepStats(stats);
    GraphicsScreen(m);
    PrintAt(m, "THE GAME'S OWN PICTURE", 24, 50, 14, 1);
    WaitTicks(m, 2);
    // A copy of the game's own planes from before the page opens, to be compared while the page is
    // showing.
    const auto planes = m.display.planes;
    Tap(SDL_SCANCODE_F3);
    WaitTicks(m, 3);
    pageShown = host.overlay().stats == StatsLines(kept) &&
                host.presenter().shown() == Expected(m, host.overlay());
    // Drawn over what the window shows; the game's own picture is as it was.
    gameUnderIt = m.display.planes == planes;
    Tap(SDL_SCANCODE_X);
    WaitTicks(m, 3);
    closed = host.overlay().stats.empty() && !host.overlay().help &&
             host.presenter().shown() == Expected(m, {});
    // Taken after both keys, so one check covers F3 as well as the X that closed the page.
    keys = TakeKeys(m);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(pageShown);
  EXPECT_TRUE(gameUnderIt);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(keys.empty()) << "neither F3 nor the key that closed the page reach the game";
  // Nothing played, nothing to add: the file is as the player left it.
  EXPECT_EQ(ReadBytes(stats), "games=3\nbest_score=4500\nthis line is damaged\n");
}

// Looks at a single pixel, the one at the cell's ColumnX and RowY on the page being shown, and
// compares its colour with the man's.
bool ManAt(const Machine& m, int col, int row) {
  return GetPixel(m.display, m.display.shownPage, ColumnX[col], RowY[row]) == CellMan;
}

// The man starts at column 1. J takes him to 2 and the arrow to 3, so both the binding and the
// original key are seen to work, each by its own step.
TEST_F(WindowComfort, AReboundKeyMovesTheManAndItsRecordingReplaysHeadlessAlike) {
  const std::string config = In("window.conf").string();
  // J is the right arrow for this player; the arrow itself still is too.
  WriteBytes(config, "key.KeyJ=ArrowRight\n");
  WindowOptions options;
  options.configPath = config;
  options.recordPath = In("session.txt").string();
  bool movedOnce = false, movedTwice = false;
  options.wrap = [&](Host& inner) {
    std::vector<Steps::Step> steps = {
        {[](const Machine& m) { return After(m, 0.3); },
         [](const Machine&) { Tap(SDL_SCANCODE_RETURN); }},  // the level begins
        {[](const Machine& m) { return After(m, 1.0); },
         [](const Machine&) { Tap(SDL_SCANCODE_J); }},
        {[](const Machine& m) { return After(m, 1.5); },
         [&](const Machine& m) {
           // Checked before the arrow is tapped in the same step, so this can only be the work of
           // J.
           movedOnce = ManAt(m, 2, 1);
           Tap(SDL_SCANCODE_RIGHT);
         }},
        {[](const Machine& m) { return After(m, 2.0); },
         [&](const Machine& m) {
           movedTwice = ManAt(m, 3, 1);
           SDL_Event quit{};
           quit.type = SDL_QUIT;
           SDL_PushEvent(&quit);
         }},
    };
    return std::make_unique<Steps>(inner, std::move(steps));
  };
  ASSERT_EQ(RunWindow(options, PlayALevel), 0);
  EXPECT_TRUE(movedOnce) << "J did not move the man right";
  EXPECT_TRUE(movedTwice) << "the arrow no longer moves him";
  // The session holds the keys the game saw, so a replay needs no bindings.
  EXPECT_EQ(RecordedKeys(options.recordPath),
            (std::vector<std::string>{"press enter", "release enter", "press right",
                                      "release right", "press right", "release right"}));
  bool replayedOnce = false, replayedTwice = false;
  // Looks at the same two moments as the live run. No config is handed to the replay, so it would
  // stand still if the session had stored J instead of the right arrow.
  const HostWrap look = [&](Host& inner) {
    std::vector<Steps::Step> steps = {
        {[](const Machine& m) { return After(m, 1.5); },
         [&](const Machine& m) { replayedOnce = ManAt(m, 2, 1); }},
        {[](const Machine& m) { return After(m, 2.0); },
         [&](const Machine& m) { replayedTwice = ManAt(m, 3, 1); }},
    };
    return std::make_unique<Steps>(inner, std::move(steps));
  };
  EXPECT_EQ(RunHeadless(options.recordPath, "", PlayALevel, look), 0);
  EXPECT_TRUE(replayedOnce && replayedTwice) << "the replay went otherwise";
  // Kept for the next start.
  EXPECT_NE(ReadBytes(config).find("key.KeyJ=ArrowRight\n"), std::string::npos);
}

TEST_F(WindowComfort, F1BeforePlayKeepsTheGameFromStartingUnderThePage) {
  // The page is opened before the level begins, and the level begins all the same (the demo's
  // player presses keys past the window): the wish to pause that the focus coming back and the
  // level's start drop is made again, and the level pauses at its first pass.
  bool pausedUnderPage = false, pausedAfter = true;
  WindowOptions options;
  const SdlHost* sdl = nullptr;  // under the steps
  options.wrap = [&](Host& inner) {
    sdl = &dynamic_cast<const SdlHost&>(inner);
    std::vector<Steps::Step> steps = {
        {[](const Machine& m) { return After(m, 0.2); },
         [](const Machine&) { Tap(SDL_SCANCODE_F1); }},
        {[](const Machine& m) { return After(m, 0.5); },
         [](const Machine&) { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); }},
        {[](const Machine& m) { return After(m, 0.8); },
         [](Machine& m) {
           // A key that does not come through the window, as the autoplayer's: the level begins.
           KeyDown(m, Key{13, 28}, m.clock.now);
           KeyUp(m, 28, m.clock.now);
         }},
        {[](const Machine& m) { return After(m, 1.5); },
         [&](const Machine& m) { pausedUnderPage = Paused(m) && sdl->overlay().help; }},
        {[](const Machine& m) { return After(m, 1.6); },
         [](const Machine&) { Tap(SDL_SCANCODE_SPACE); }},  // closes the page, and its pause
        {[](const Machine& m) { return After(m, 2.5); },
         [&](const Machine& m) {
           pausedAfter = Paused(m);
           SDL_Event quit{};
           quit.type = SDL_QUIT;
           SDL_PushEvent(&quit);
         }},
    };
    return std::make_unique<Steps>(inner, std::move(steps));
  };
  EXPECT_EQ(RunWindow(options, PlayALevel), 0);
  EXPECT_TRUE(pausedUnderPage);
  EXPECT_FALSE(pausedAfter);
}

// Follows a demo through its handover: the title and banner at first, then F10, which must leave
// the demo running, then X, which ends it and is also the game's first key.
TEST_F(WindowComfort, ADemoSaysSoInTheTitleAndOverThePictureUntilAKeyHandsItOver) {
  std::string titleBefore, titleAfter;
  bool bannerShown = false, bannerGone = false;
  std::vector<std::string> keys;
  WindowOptions options;
  options.demo = true;
  const int status = RunWindow(options, [&](Machine& m) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    const SdlHost& host = HostOf(m);
    GraphicsScreen(m);
    PrintAt(m, "THE GAME'S OWN PICTURE", 24, 50, 14, 1);
    WaitTicks(m, 3);
    // As the window manager reads it from the server, not only SDL's own copy.
    XClient client(x_->display().c_str());
    // Finds the window by the process id, so it can read the name that the X server holds.
    const auto ours = client.WindowOf(getpid());
    titleBefore = ours ? client.Text(*ours, "_NET_WM_NAME") : "no window";
    EXPECT_EQ(SDL_GetWindowTitle(window), titleBefore);
    // Compared with the banner alone, no help page, over the game's picture.
    bannerShown = host.overlay().demo && host.presenter().shown() == Expected(m, Shown(false, true));
    Tap(SDL_SCANCODE_F10);  // the window's own key is no key for the game
    WaitTicks(m, 2);
    Tap(SDL_SCANCODE_X);
    WaitTicks(m, 3);
    // One key is expected: F10 stayed with the window, and X was not swallowed by the handover.
    keys = TakeKeys(m);
    // After the scaling's note.
    WaitTicks(m, 45);
    // By now the note about the scaling has gone from the title, which would otherwise hide
    // whether the word DEMO went too.
    titleAfter = ours ? client.Text(*ours, "_NET_WM_NAME") : "no window";
    bannerGone = !host.overlay().demo && host.presenter().shown() == Expected(m, {});
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(titleBefore, "DELVORIX - DEMO");
  EXPECT_TRUE(bannerShown);
  EXPECT_EQ(keys, (std::vector<std::string>{"120/45"})) << "the key reaches the game at once";
  EXPECT_EQ(titleAfter, "DELVORIX");
  EXPECT_TRUE(bannerGone);
}

// Five runs share one config file, and each starts from what the one before left in it, so their
// order cannot be changed. `run` tells how the window opened, and `remembered` what was saved when
// it closed.
TEST_F(WindowComfort, TheWindowOpensWhereItWasLeftAsLargeAndAsItShowed) {
  const std::string config = In("config/delvorix/window.conf").string();
  // The defaults here are also what a window shows that never got as far as being looked at.
  struct Seen {
    int x = 0, y = 0, w = 0, h = 0;
    bool full = false;
    std::string mode;
    int volume = 100;
    bool operator==(const Seen&) const = default;
  };
  const auto show = [](const Seen& s) {
    return std::to_string(s.w) + "x" + std::to_string(s.h) + " at " + std::to_string(s.x) + "," +
           std::to_string(s.y) + (s.full ? " fullscreen " : " ") + s.mode + " volume " +
           std::to_string(s.volume);
  };
  // A run of the window: how it opened, then what the player does in it.
  const auto run = [&](WindowOptions options, const std::function<void(SDL_Window*)>& act) {
    options.configPath = config;
    Seen seen;
    const int status = RunWindow(options, [&](Machine& m) {
      SDL_Window* window = SDL_GetWindowFromID(1);
      // Gives the window time to settle before it is measured; a place asked for may not be taken
      // up at once.
      WaitTicks(m, 2);
      SDL_GetWindowPosition(window, &seen.x, &seen.y);
      SDL_GetWindowSize(window, &seen.w, &seen.h);
      seen.full = HostOf(m).fullscreen();
      seen.mode = ScaleModeName(HostOf(m).presenter().scaleMode());
      seen.volume = HostOf(m).volume();
      // Comes after the measuring, so what the player does shows in the saved file and in the next
      // run, not in `seen`.
      act(window);
      WaitTicks(m, 4);
    });
    EXPECT_EQ(status, 0);
    return seen;
  };
  // Compared as text, so that a failure prints the settings line by line.
  const auto remembered = [&] { return WindowConfigText(LoadWindowConfig(config)); };
  const auto text = [](const WindowConfig& c) { return WindowConfigText(c); };

  // There is no config yet, so this run opens with the defaults. F10 then goes from sharp to
  // whole, and two F7 bring the volume from 100 to 80.
  const Seen first = run({}, [](SDL_Window* window) {
    SDL_SetWindowSize(window, 800, 600);
    SDL_SetWindowPosition(window, 50, 60);
    Tap(SDL_SCANCODE_F10);
    Tap(SDL_SCANCODE_F7);
    Tap(SDL_SCANCODE_F7);
  });
  EXPECT_FALSE(first.full);
  EXPECT_EQ(first.mode, "sharp");
  EXPECT_EQ(first.volume, 100);
  EXPECT_EQ(remembered(), text({50, 60, 800, 600, false, ScaleMode::Whole, 80, {}}));

  // Opens as the first run was left. F11 and F8 then change it to fullscreen at a volume of 90,
  // while the saved position and size must stay those of the window and not become the screen's.
  const Seen second = run({}, [](SDL_Window*) {
    Tap(SDL_SCANCODE_F11);
    Tap(SDL_SCANCODE_F8);
  });
  EXPECT_EQ(show(second), show({50, 60, 800, 600, false, "whole", 80}));
  // Fullscreen, and the place to come back to.
  EXPECT_EQ(remembered(), text({50, 60, 800, 600, true, ScaleMode::Whole, 90, {}}));

  // What is asked for at the start goes before what was remembered, and is remembered in its turn:
  // 30 replaces 90 and nearest replaces whole. Fullscreen is not asked for, so it still comes from
  // the file until F11 ends it.
  WindowOptions nearest;
  nearest.scale = ScaleMode::Nearest;
  nearest.volume = 30;
  const Seen third = run(nearest, [](SDL_Window*) { Tap(SDL_SCANCODE_F11); });
  EXPECT_TRUE(third.full);
  EXPECT_EQ(third.mode, "nearest");
  EXPECT_EQ(third.volume, 30);
  EXPECT_EQ(remembered(), text({50, 60, 800, 600, false, ScaleMode::Nearest, 30, {}}));

  // The file says windowed at this point, so fullscreen can only come from the option.
  WindowOptions fullscreen;
  fullscreen.fullscreen = true;
  EXPECT_TRUE(run(fullscreen, [](SDL_Window*) {}).full);

  // Off every display, and nonsense besides: back inside the display, at the size it did
  // understand.
  WriteBytes(config, "x=5000\ny=5000\nwidth=900\nheight=700\nfullscreen=yes\nscale=blur\n");
  int displayW = 0, displayH = 0;
  // The display is measured inside the run because SDL's video is up only while the window is.
  const Seen damaged = run({}, [&](SDL_Window*) {
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    displayW = bounds.w;
    displayH = bounds.h;
  });
  // With nothing usable for them in the file, fullscreen, scaling and volume fall back to off,
  // sharp and 100. The size is good and is kept, and the position is pulled in until the window
  // touches the bottom right corner.
  EXPECT_EQ(show(damaged),
            show({displayW - 900, displayH - 700, 900, 700, false, "sharp", 100}));
}

// The key A leads to a drawn box and B to nothing, so a time is expected for the press of A and
// "none" for both lines of B.
TEST_F(WindowComfort, TheLatencyTraceTimesAKeyToTheFirstPresentThatShowsWhatItDid) {
  const std::string path = In("latency.log").string();
  // Set before RunWindow, since the window opens its log from it.
  setenv("DELVORIX_LATENCY_LOG", path.c_str(), 1);
  Key got{};
  const int status = RunWindow({}, [&](Machine& m) {
    GraphicsScreen(m);
    // Lets the first picture be shown before the key comes, so that its present is not mistaken
    // for the key's effect.
    WaitTicks(m, 3);
    Tap(SDL_SCANCODE_A);
    // Returns as soon as the press is there, so the box is drawn while the release of A may still
    // lie in SDL's queue.
    got = WaitKey(m);
    FillBox(m, 0, 0, 100, 50, 4);  // what the key did
    WaitTicks(m, 4);
    Tap(SDL_SCANCODE_B);  // nothing comes of this one
    WaitTicks(m, 2);
  });
  // Cleared before the checks, where a failed ASSERT would leave the function, so that later tests
  // do not write a trace.
  unsetenv("DELVORIX_LATENCY_LOG");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got, (Key{'a', 30}));
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "# event key sdl_ms received_ns presented_ns");
  const std::string want[] = {"down A", "up A", "down B", "up B"};
  // The events must be logged in the order they arrived, so the received times may stay equal but
  // never go back.
  int64_t lastReceived = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    std::string event, key, presented;
    int64_t sdlMs = -1, received = -1;
    ASSERT_TRUE(words >> event >> key >> sdlMs >> received >> presented) << lines[i];
    EXPECT_EQ(event + " " + key, want[i - 1]);
    EXPECT_GE(received, lastReceived) << lines[i];
    lastReceived = received;
    // The up of A is taken from SDL only once the game has drawn: its picture is that one.
    if (event + " " + key == "up A") continue;
    if (key == "A") {
      ASSERT_NE(presented, "none") << lines[i];
      const int64_t shownNs = std::stoll(presented);
      EXPECT_GT(shownNs, received) << lines[i];
      // A later present would have been refused by the log, as the test of LatencyLog shows.
      EXPECT_LT(shownNs - received, LatencyLog::GiveUpNs) << lines[i];
    } else {
      EXPECT_EQ(presented, "none") << lines[i];
    }
  }
}

// The folder must stay quite empty. That covers more than the trace: without a config path or a
// recording path the window leaves no other file there either.
TEST_F(WindowComfort, NoLatencyTraceUnlessAsked) {
  unsetenv("DELVORIX_LATENCY_LOG");
  EXPECT_EQ(RunWindow({},
                      [](Machine& m) {
                        Tap(SDL_SCANCODE_A);
                        WaitTicks(m, 2);
                      }),
            0);
  EXPECT_TRUE(std::filesystem::is_empty(folder_->path()));
}

}  // namespace
