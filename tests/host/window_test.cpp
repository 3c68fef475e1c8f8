/*
 * Runs the SDL window host on a real display and checks what it shows, how it paces time and how
 * it ends. Most tests hand RunWindow a callback that acts as the game: it draws into the Machine
 * and then waits or polls for keys, and during those calls the host presents pictures and takes
 * events. Results leave the callback through captured variables, many of them started at a value
 * that fails the test, and are checked once RunWindow has returned its status. A second fixture
 * drives a Presenter by hand, giving it a frame and then a time, and compares the window's pixels
 * with a picture drawn whole. Where emulated time matters, the same work on a machine without a
 * window gives the expected value.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "host/hosts.h"
#include "host/picture/layout.h"
#include "host/push_key.h"
#include "host/sdl/audio.h"
#include "host/sdl/leak_guard.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sdl_host.h"
#include "host/session/pacing.h"
#include "own_display.h"
#include "pc/clock.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/palette.h"
#include "pc/stop.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/sound.h"
#include "runtime/text.h"
#include "runtime/timer.h"

namespace {

// ---- The window itself, under an X server ----

using WindowRun = OnOwnDisplay;

// The cast is to a reference, so a machine running on another kind of host throws std::bad_cast
// instead of yielding a null pointer.
const SdlHost& HostOf(const Machine& m) { return dynamic_cast<const SdlHost&>(*m.host); }

TEST_F(WindowRun, OpensPresentsWhatTheMonitorShowsAndEndsCleanly) {
  bool reached = false;
  auto realStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration realTaken{};
  uint64_t emulated = 0;
  const int status = RunWindow({}, [&](Machine& m) {
    // SDL numbers windows from 1, so this finds the host's window without the host handing it out.
    SDL_Window* window = SDL_GetWindowFromID(1);
    // A failed ASSERT leaves only this callback, not the test; reached then stays false and the
    // check after RunWindow fails as well.
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // The window must be exactly 4:3: 640x480 passes, as 640 * 3 and 480 * 4 are both 1920.
    EXPECT_EQ(w * 3, h * 4) << w << "x" << h;
    EXPECT_GE(w, 640);

    GraphicsScreen(m);
    FillBox(m, 100, 50, 300, 120, 14);
    // Restarted after the window is up and the box is drawn, so the real time measured spans the
    // three waits of 4 + 6 + 2 = 12 ticks and not the start-up.
    realStart = std::chrono::steady_clock::now();
    WaitTicks(m, 4);
    const Presenter& p = HostOf(m).presenter();
    Presenter::Frame monitor{};
    RenderShown(m, monitor);
    EXPECT_GE(p.presents(), 1);
    EXPECT_TRUE(p.shown() == monitor) << "the window does not show the drawn box";
    // Row 75, column 200 lies inside the box just drawn (columns 100 to 300, rows 50 to 120), so
    // it must hold the box's colour. This also catches the case where window and monitor agree but
    // both are blank.
    EXPECT_EQ(p.shown()[75 * ScreenWidth + 200], 14);

    // Nothing changes: no new picture (the window may still be redrawn when exposed).
    const int before = p.newPictures();
    WaitTicks(m, 6);
    EXPECT_EQ(p.newPictures(), before);

    // A change is presented, once.
    FillBox(m, 0, 0, 9, 9, 4);
    WaitTicks(m, 2);
    EXPECT_EQ(p.newPictures(), before + 1);
    EXPECT_EQ(p.shown()[5 * ScreenWidth + 5], 4);
    emulated = m.clock.now;
    realTaken = std::chrono::steady_clock::now() - realStart;
    reached = true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(reached);
  // Paced, not run flat out: the real time taken is at least the emulated time (a lower
  // bound only, which a busy machine cannot break).
  const double emulatedWaitS = 12.0 * CyclesPerTick / PitHz;
  EXPECT_GT(emulated, 0u);
  // Of the 12 ticks waited, 10 must have passed in real time; the two ticks of slack allow for
  // waits that begin or end partway through a tick.
  EXPECT_GE(std::chrono::duration<double>(realTaken).count(),
            emulatedWaitS - 2.0 * CyclesPerTick / PitHz);
}

// Before the game shows anything but a black screen nobody can see time pass: the window
// presents nothing, and the first picture goes up at the first wait after it is drawn. The
// controllers are looked for after that.
TEST_F(WindowRun, TheFirstPictureIsTheFirstPresentAndTimeIsPacedFromIt) {
  // These start at values that the checks below reject, so a callback that never ran cannot pass
  // for a good result.
  int presentsWhileBlack = -1, presentsOnceDrawn = -1;  // all presents; the new pictures
  bool controllersBefore = true, controllersAfter = false, shownAsDrawn = false;
  std::chrono::steady_clock::duration pacedTaken{};
  const int status = RunWindow({}, [&](Machine& m) {
    const Presenter& p = HostOf(m).presenter();
    GraphicsScreen(m);
    WaitTicks(m, 0);  // the mode's black screen
    // PitHz is one emulated second, so this idles for a fortieth of it, 25 ms, with nothing but
    // black to show.
    Idle(m, m.clock.now + PitHz / 40, false);
    presentsWhileBlack = p.presents();  // (the window's start is within its unpaced time)
    controllersBefore = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
    FillBox(m, 0, 0, 639, 199, 1);
    WaitTicks(m, 1);
    // Counts new pictures and not all presents, because an exposed window may be redrawn without
    // its picture having changed.
    presentsOnceDrawn = p.newPictures();
    Presenter::Frame monitor{};
    RenderShown(m, monitor);
    shownAsDrawn = p.shown() == monitor;
    controllersAfter = SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
    // Measured only now that the first picture is up. Four ticks are waited and three are
    // required, since the first may already be partly over.
    const auto start = std::chrono::steady_clock::now();
    WaitTicks(m, 4);
    pacedTaken = std::chrono::steady_clock::now() - start;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(presentsWhileBlack, 0) << "a black screen was presented before the first picture";
  EXPECT_FALSE(controllersBefore);
  EXPECT_EQ(presentsOnceDrawn, 1);
  EXPECT_TRUE(shownAsDrawn);
  EXPECT_TRUE(controllersAfter);
  // Paced from there: at least the emulated time (a lower bound, which load cannot break).
  EXPECT_GE(std::chrono::duration<double>(pacedTaken).count(), 3.0 * CyclesPerTick / PitHz);
}

// A replay's keys come at their moments also while the start is not paced: the game takes
// them when it does headless.
TEST_F(WindowRun, AReplaysKeyBeforeTheFirstPictureComesAtItsMoment) {
  const std::string script = "at 0.02 key y\nat 0.5 end\n";
  // Returns the emulated time at which the key was taken. The loop gives up after one emulated
  // second, so a lost key leaves a time of PitHz or more, which fails the check against PitHz / 10
  // instead of hanging.
  const auto waitForKey = [](Machine& m, uint64_t& takenAt) {
    GraphicsScreen(m);
    while (PollKey(m) == Key{} && m.clock.now < PitHz) IdleForKey(m);
    takenAt = m.clock.now;
  };
  uint64_t headlessAt = 0, windowAt = 0;
  {
    auto m = std::make_unique<Machine>();
    ScriptHost host(script);
    m->host = &host;
    waitForKey(*m, headlessAt);
    // The host was declared after the machine and is destroyed before it, so the pointer is
    // cleared first and the machine never holds a dangling one.
    m->host = nullptr;
  }
  const std::string path = testing::TempDir() + "window_test_early_key.txt";
  // The stream is a temporary that closes at the end of this statement, so the script is fully
  // written before RunWindow reads it.
  std::ofstream(path) << script;
  WindowOptions options;
  options.replayPath = path;
  const int status = RunWindow(options, [&](Machine& m) { waitForKey(m, windowAt); });
  std::remove(path.c_str());
  EXPECT_EQ(status, 0);
  EXPECT_GT(headlessAt, 0u);
  EXPECT_LT(headlessAt, PitHz / 10);
  // Exact equality, with no tolerance: both clocks count emulated cycles, so real time spent
  // opening the window must not leak into them.
  EXPECT_EQ(windowAt, headlessAt);
}

TEST_F(WindowRun, TheSamePixelsDrawnAgainAreNeitherDrawnAnewNorPresented) {
  int drawnWhileSame = -1, presentedWhileSame = -1, drawnForChange = -1, presentedForChange = -1;
  int drawnForHiddenPage = -1;
  const int status = RunWindow({}, [&](Machine& m) {
    GraphicsScreen(m);
    PrintAtPixel(m, "TIME 0:00", 500, 1, 15, 1);
    // Lets the first text reach the window, so that the counts taken next are a settled baseline.
    WaitTicks(m, 3);
    const SdlHost& host = HostOf(m);
    const int renders = host.renders(), pictures = host.presenter().newPictures();
    // The main loop's passes: one poll and the level clock, the same text every time.
    for (int pass = 0; pass < 20; ++pass) {
      PollKey(m);
      PrintAtPixel(m, "TIME 0:00", 500, 1, 15, 1);
      IdleForKey(m);
    }
    drawnWhileSame = host.renders() - renders;
    presentedWhileSame = host.presenter().newPictures() - pictures;

    PrintAtPixel(m, "TIME 0:01", 500, 1, 15, 1);
    for (int pass = 0; pass < 4; ++pass) {
      PollKey(m);
      IdleForKey(m);
    }
    // Still counted from the first baseline. As the unchanged passes must add 0, the 1 expected
    // here belongs to the new text alone.
    drawnForChange = host.renders() - renders;
    presentedForChange = host.presenter().newPictures() - pictures;

    SetDrawPage(m, PageAux);  // drawn, but not shown
    PrintAt(m, "HIDDEN", 5, 5, 14, 1);
    for (int pass = 0; pass < 4; ++pass) {
      PollKey(m);
      IdleForKey(m);
    }
    // Takes off the render already counted for the changed text, leaving only those caused by
    // drawing on the hidden page.
    drawnForHiddenPage = host.renders() - renders - drawnForChange;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(drawnWhileSame, 0);
  EXPECT_EQ(presentedWhileSame, 0);
  EXPECT_EQ(drawnForChange, 1);
  EXPECT_EQ(presentedForChange, 1);
  EXPECT_EQ(drawnForHiddenPage, 0);
}

// The window's pixels, 0xRRGGBB, as drawn for the screen.
std::vector<uint32_t> WindowPixels(SDL_Window* window) {
  std::vector<uint32_t> out;
  SDL_Surface* s = SDL_GetWindowSurface(window);
  // Failure gives an empty vector, which the callers' comparisons with a full-sized picture then
  // reject.
  if (!s || SDL_LockSurface(s) != 0) return out;
  for (int y = 0; y < s->h; ++y) {
    // Rows are pitch bytes apart, which may be more than width times pixel size, so each row's
    // start is computed from the pitch.
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      Uint32 p = 0;
      // Copies just the bytes one pixel has, so a narrow format is not read past its end and no
      // alignment is assumed; the rest of p stays zero.
      std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(p, s->format, &r, &g, &b);
      // Red 0x12, green 0x34 and blue 0x56 pack to 0x123456, whatever the surface's own pixel
      // format.
      out.push_back(static_cast<uint32_t>(r) << 16 | g << 8 | b);
    }
  }
  SDL_UnlockSurface(s);
  return out;
}

// What a whole redraw of `frame` gives: the picture scaled, black bars around.
std::vector<uint32_t> WholeRedraw(const Presenter::Frame& frame, int w, int h) {
  PictureScaler scaler;
  scaler.Configure(LayoutFor(w, h, 1 << 15));
  std::array<uint32_t, 16> colours{};
  for (int c = 0; c < 16; ++c) colours[c] = EgaPalette[c];
  // Starts all zero, which is black, so whatever the picture does not cover is already the bars.
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
  const PresentLayout& l = scaler.layout();
  // The output pointer skips l.y full window rows and l.x pixels to reach the picture's top left
  // corner, and the row step is the window's width, not the picture's.
  scaler.Render(frame, colours, {0, 0, l.w, l.h}, out.data() + l.y * w + l.x, w);
  return out;
}

// A presenter on a window of its own, driven by hand: no events, so no redraws but its own.
class PresenterOnAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as the window host has it on X11
    // Lives until SetUp returns, so it spans both SDL_Init and the creation of the window.
    const SystemLibraryAllocations setUp;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_.reset(SDL_CreateWindow("presenter", 0, 0, WindowW, WindowH, SDL_WINDOW_HIDDEN));
    ASSERT_TRUE(window_) << SDL_GetError();
  }
  void TearDown() override {
    // The window goes before SDL_Quit shuts down the video system it belongs to. This also runs
    // after a skipped SetUp, when there is no window and SDL_Quit has nothing to do.
    window_.reset();
    SDL_Quit();
  }
  static constexpr int WindowW = 1280, WindowH = 960;
  SdlPtr<SDL_Window> window_;
};

TEST_F(PresenterOnAWindow, SmallChangesSendOnlyTheirPartsAndLeaveWhatAWholeRedrawWould) {
  const struct Change {
    const char* what;
    // Areas are half open: {500, 1, 572, 9} covers columns 500 to 571 and rows 1 to 8, which is 72
    // by 8 pixels.
    std::vector<Span2D> areas;
    uint8_t colour;
  } changes[] = {
      {"the level clock", {{500, 1, 572, 9}}, 15},
      {"a cell", {{194, 80, 224, 94}}, 11},
      {"two cells on nearby rows", {{14, 24, 44, 38}, {584, 30, 614, 44}}, 6},
      {"the far corner and a pixel", {{639, 199, 640, 200}, {2, 100, 3, 101}}, 4},
      {"the left column", {{0, 0, 1, 200}}, 12},
  };
  Presenter p(window_.get(), 60);
  auto frame = std::make_unique<Presenter::Frame>();
  frame->fill(1);
  int64_t now = 0;
  p.Take(*frame);
  // The first present puts up the whole picture, giving the later partial ones something to build
  // on.
  p.PresentIfDue(now);
  ASSERT_EQ(p.presents(), 1);
  for (const Change& c : changes) {
    const std::vector<uint32_t> before = WindowPixels(window_.get());
    // The frame is not reset between rounds, so changes pile up and each comparison also proves
    // that earlier ones are still in the window.
    for (const Span2D& a : c.areas)
      for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) (*frame)[y * ScreenWidth + x] = c.colour;
    p.Take(*frame);
    // Time is in nanoseconds and moved by hand; a full second per round puts the next present well
    // past its due moment without any real waiting.
    now += 1'000'000'000;
    p.PresentIfDue(now);
    const std::vector<uint32_t> after = WindowPixels(window_.get());
    // Stops the test if the surface could not be read, since the loops below index this vector by
    // window position.
    ASSERT_EQ(after.size(), size_t{WindowW} * WindowH) << c.what;
    // A pixel that changed but was not sent would stay old on the screen.
    const auto isSent = [&](int x, int y) {
      for (const SDL_Rect& r : p.sent())
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
      return false;
    };
    int64_t unsent = 0, sentArea = 0;
    // Counts the pixels that differ from before and lie in none of the sent rectangles.
    for (int y = 0; y < WindowH; ++y)
      for (int x = 0; x < WindowW; ++x)
        unsent += after[y * WindowW + x] != before[y * WindowW + x] && !isSent(x, y);
    for (const SDL_Rect& r : p.sent()) sentArea += int64_t{r.w} * r.h;
    EXPECT_EQ(unsent, 0) << c.what;
    // The rectangles together must stay under a quarter of the window: 1280 * 960 / 4 = 307200
    // pixels. Overlapping ones count twice.
    EXPECT_LT(sentArea * 4, int64_t{WindowW} * WindowH)
        << c.what << ": more than a small part sent";
    // Catches what the unsent count cannot: a pixel that should have changed but was never redrawn
    // looks the same before and after.
    EXPECT_TRUE(after == WholeRedraw(*frame, WindowW, WindowH)) << c.what;
  }
  EXPECT_EQ(p.newPictures(), 1 + static_cast<int>(std::size(changes)));
}

TEST_F(PresenterOnAWindow, AnExposedWindowIsDrawnWholeAgainWithoutANewPicture) {
  Presenter p(window_.get(), 60);
  auto frame = std::make_unique<Presenter::Frame>();
  frame->fill(2);
  p.Take(*frame);
  p.PresentIfDue(0);
  // The same frame is taken a second time, and must leave nothing due.
  p.Take(*frame);
  EXPECT_EQ(p.NextDueNs(), INT64_MAX) << "nothing to present";
  p.Invalidate();
  p.PresentIfDue(1'000'000'000);
  // The redraw raises the count of presents but not that of new pictures, which is what lets other
  // tests ignore exposure.
  EXPECT_EQ(p.presents(), 2);
  EXPECT_EQ(p.newPictures(), 1);
  ASSERT_EQ(p.sent().size(), 1u);
  EXPECT_EQ(p.sent()[0].w, WindowW);
  EXPECT_EQ(p.sent()[0].h, WindowH);
  EXPECT_TRUE(WindowPixels(window_.get()) == WholeRedraw(*frame, WindowW, WindowH));
}

TEST_F(WindowRun, TonesGoToTheAudioDeviceWithoutChangingEmulatedTime) {
  // The same tones and waits on a machine with no host at all.
  const auto play = [](Machine& m) {
    PlayTone(m, 440, 0.3f);
    PlayTone(m, 660, 0.3f);
    WaitTicks(m, 1);
    PlayTune(m, "o0 X", {"MBL16CDE"});
    PlayTone(m, 880, 0.2f);
    WaitTicks(m, 8);
  };
  auto bare = std::make_unique<Machine>();
  play(*bare);

  uint64_t windowEnd = 0;
  size_t windowTones = 0;
  const int status = RunWindow({}, [&](Machine& m) {
    // The window's time is taken as a difference from here, so anything the clock ran before the
    // callback does not count against the bare machine's total.
    const uint64_t start = m.clock.now;
    play(m);
    windowEnd = m.clock.now - start;
    windowTones = m.speaker.timeline.size();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(windowEnd, bare->clock.now);
  EXPECT_EQ(windowTones, bare->speaker.timeline.size());
}

TEST_F(WindowRun, TheCloseButtonEndsTheProgramWithStatusZero) {
  bool reached = false;
  const int status = RunWindow({}, [&](Machine& m) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Control must leave the callback from inside this wait, when the host meets the quit event;
    // reached is set only if the wait runs to its end.
    WaitTicks(m, 1000);
    reached = true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(reached);
}

TEST_F(WindowRun, AnErrorEndsWithItsStatusAndMessage) {
  testing::internal::CaptureStderr();
  const int status = RunWindow({}, [](Machine& m) {
    WaitTicks(m, 1);
    // Ends the callback early; RunWindow turns the error into status 1 and a line on stderr, which
    // is why capturing starts before the call.
    IllegalFunctionCall();
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("delvorix: Illegal function call\n"), std::string::npos) << err;
}

TEST_F(WindowRun, F11TogglesFullscreenAndNeverReachesTheGame) {
  // An empty Key is also the value expected at the end, so it is the two flags that show the
  // callback really ran.
  Key got{};
  bool full = false, windowedAgain = false;
  const int status = RunWindow({}, [&](Machine& m) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    // Queues a press and its release, as a real keystroke would; the wait that follows gives the
    // host time to act on them.
    auto press = [](SDL_Scancode code, uint16_t mod) {
      for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) PushKey(type, code, mod);
    };
    // Fullscreen as the host has it: with no window manager it covers the display itself.
    const auto& host = dynamic_cast<const SdlHost&>(*m.host);
    SDL_Rect display{};
    SDL_GetDisplayBounds(0, &display);
    const auto covers = [&] {
      int w = 0, h = 0;
      SDL_GetWindowSize(window, &w, &h);
      return w == display.w && h == display.h;
    };
    press(SDL_SCANCODE_F11, KMOD_NONE);
    WaitTicks(m, 3);
    full = host.fullscreen() && covers();
    // Alt+Enter is the other way to toggle, so going back with it tests both shortcuts, and the
    // poll below must find neither.
    press(SDL_SCANCODE_RETURN, KMOD_LALT);
    WaitTicks(m, 3);
    windowedAgain = !host.fullscreen() && !covers();
    IdleForKey(m);
    got = PollKey(m);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(full);
  EXPECT_TRUE(windowedAgain);
  EXPECT_EQ(got, Key{}) << int(got.ascii) << "/" << int(got.scan);
}

TEST_F(WindowRun, AReplayThatCannotBeReadNamesTheLineAndExitsWithTwo) {
  const std::string path = testing::TempDir() + "window_test_bad_replay.txt";
  std::ofstream(path) << "clock 12:00:00.00\nat 1 press nosuchkey\n";
  bool ran = false;
  testing::internal::CaptureStderr();
  WindowOptions options;
  options.replayPath = path;
  const int status = RunWindow(options, [&](Machine&) { ran = true; });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(ran);
  EXPECT_NE(err.find("delvorix: " + path + ":2: "), std::string::npos) << err;
}

}  // namespace
