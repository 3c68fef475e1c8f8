#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "host/hosts.h"
#include "host/push_key.h"
#include "host/sdl/audio.h"
#include "host/sdl/pacing.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sdl_host.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/speaker.h"
#include "platform/stop.h"

namespace {

// ---- Where the picture goes ----

TEST(LayoutFor, LargestCentred4By3WithWholeFactorsAtLeastItsSize) {
  const struct Case {
    int outW, outH, maxTexture;
    PresentLayout want;
  } cases[] = {
      {640, 480, 8192, {0, 0, 640, 480, 1, 3}},
      {1280, 960, 8192, {0, 0, 1280, 960, 2, 5}},
      {1920, 1080, 8192, {240, 0, 1440, 1080, 3, 6}},  // bars left and right
      {800, 1000, 8192, {0, 200, 800, 600, 2, 3}},     // bars above and below
      {3840, 2160, 8192, {480, 0, 2880, 2160, 5, 11}},
      {3840, 2160, 2048, {480, 0, 2880, 2160, 3, 10}},  // the renderer's texture limit
      {1, 1, 8192, {0, 0, 1, 1, 1, 1}},
      {0, 0, 8192, {0, 0, 1, 1, 1, 1}},  // a minimised window
  };
  for (const Case& c : cases) {
    const PresentLayout l = LayoutFor(c.outW, c.outH, c.maxTexture);
    const std::string name = std::to_string(c.outW) + "x" + std::to_string(c.outH) + " max " +
                             std::to_string(c.maxTexture);
    EXPECT_EQ(l.x, c.want.x) << name;
    EXPECT_EQ(l.y, c.want.y) << name;
    EXPECT_EQ(l.w, c.want.w) << name;
    EXPECT_EQ(l.h, c.want.h) << name;
    EXPECT_EQ(l.scaleX, c.want.scaleX) << name;
    EXPECT_EQ(l.scaleY, c.want.scaleY) << name;
  }
}

TEST(DefaultWindowSize, Largest640By480StepThatFits) {
  const struct Case {
    int usableW, usableH, wantW, wantH;
  } cases[] = {
      {1280, 976, 1280, 960},
      {1920, 1032, 1280, 960},
      {3840, 2112, 2560, 1920},
      {1279, 976, 640, 480},
      {640, 480, 640, 480},
      {600, 400, 533, 400},  // not even one step: the largest 4:3 that fits
  };
  for (const Case& c : cases) {
    const WindowSize s = DefaultWindowSize(c.usableW, c.usableH);
    EXPECT_EQ(s.w, c.wantW) << c.usableW << "x" << c.usableH;
    EXPECT_EQ(s.h, c.wantH) << c.usableW << "x" << c.usableH;
  }
}

// ---- Emulated time against real time ----

TEST(Pacer, MapsCyclesToNanosecondsBothWays) {
  Pacer p;
  p.Anchor(5'000'000'000, 1000);
  EXPECT_EQ(p.RealAt(1000), 5'000'000'000);
  EXPECT_EQ(p.RealAt(1000 + PitHz), 6'000'000'000);
  EXPECT_EQ(p.CycleAt(6'000'000'000), 1000 + PitHz);
  EXPECT_EQ(p.CycleAt(4'000'000'000), 1000u);  // before the anchor: the anchor
  // A tick, both ways, to within one cycle.
  const int64_t tickNs = p.RealAt(1000 + CyclesPerTick) - p.RealAt(1000);
  EXPECT_EQ(tickNs, 54'925'401);
  EXPECT_NEAR(static_cast<double>(p.CycleAt(p.RealAt(1000 + CyclesPerTick))),
              1000.0 + CyclesPerTick, 1.0);
}

TEST(Pacer, LongSessionsDoNotOverflow) {
  Pacer p;
  p.Anchor(0, 0);
  const uint64_t tenDays = 10ULL * 24 * 3600 * PitHz;
  EXPECT_EQ(p.RealAt(tenDays), 10LL * 24 * 3600 * 1'000'000'000);
  EXPECT_EQ(p.CycleAt(10LL * 24 * 3600 * 1'000'000'000), tenDays);
}

TEST(Pacer, MovesTheAnchorOnlyAfterAStall) {
  Pacer p;
  p.Anchor(0, 0);
  const uint64_t second = PitHz;
  // 50 ms late: the game catches up at once; the anchor stays.
  EXPECT_FALSE(p.CatchUp(1'050'000'000, second));
  EXPECT_EQ(p.RealAt(second), 1'000'000'000);
  // 3 s late: the game goes on from now instead of racing through three seconds.
  EXPECT_TRUE(p.CatchUp(4'000'000'000, second));
  EXPECT_EQ(p.RealAt(second), 4'000'000'000);
  EXPECT_EQ(p.RealAt(2 * second), 5'000'000'000);
}

// ---- Tones on the sample line ----

TEST(ToneScheduler, LengthsComeFromEmulatedTimeWhateverTheBase) {
  // A tone of 2 sound units (2/22 of a tick) lasts the same number of samples everywhere.
  const uint64_t twoUnits = 2 * CyclesPerTick / 22;
  const int64_t want = static_cast<int64_t>(twoUnits * 48000 / PitHz);
  for (const int64_t base : {0LL, 960LL, 123457LL}) {
    ToneScheduler s(48000);
    s.Rebase(1'000'000, base);
    const SynthTone t = s.Schedule(
        {1'000'000 + 5 * CyclesPerTick, 1'000'000 + 5 * CyclesPerTick + twoUnits, 440}, 0);
    EXPECT_NEAR(static_cast<double>(t.endSample - t.startSample), static_cast<double>(want), 1.0)
        << "base " << base;
    EXPECT_EQ(t.freqHz, 440);
  }
}

TEST(ToneScheduler, BackToBackTonesNeitherGapNorOverlap) {
  ToneScheduler s(48000);
  s.Rebase(0, 0);
  uint64_t cycle = 0;
  int64_t lastEnd = 0;
  for (int i = 0; i < 50; ++i) {
    const uint64_t length = 5958 + i;  // lengths that do not fall on whole samples
    const SynthTone t = s.Schedule({cycle, cycle + length, 100 + i}, 0);
    EXPECT_EQ(t.startSample, lastEnd) << "tone " << i;
    lastEnd = t.endSample;
    cycle += length;
  }
  EXPECT_EQ(lastEnd, s.SampleAt(cycle));
}

TEST(ToneScheduler, AMovedBaseOrLateFeedOnlyDelaysLaterTones) {
  ToneScheduler s(48000);
  s.Rebase(0, 0);
  const SynthTone first = s.Schedule({0, PitHz, 200}, 0);  // one second
  EXPECT_EQ(first.endSample, 48000);
  // The base moves back (the anchor moved after a stall): the next tone would land inside
  // the first; it waits for it instead and keeps its length.
  s.Rebase(PitHz / 2, 0);
  const SynthTone second = s.Schedule({PitHz / 2, PitHz, 300}, 0);
  EXPECT_EQ(second.startSample, first.endSample);
  EXPECT_EQ(second.endSample - second.startSample, 24000);
  // Fed after its start was already rendered: starts at the first unrendered sample.
  const SynthTone third = s.Schedule({PitHz, PitHz + PitHz / 4, 400}, 100000);
  EXPECT_EQ(third.startSample, 100000);
  EXPECT_EQ(third.endSample - third.startSample, s.SampleAt(PitHz + PitHz / 4) - s.SampleAt(PitHz));
  EXPECT_NEAR(static_cast<double>(third.endSample - third.startSample), 12000.0, 1.0);
}

// ---- The window itself, under an X server ----

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
};

const SdlHost& HostOf(const Machine& m) { return dynamic_cast<const SdlHost&>(*m.host); }

TEST_F(WindowRun, OpensPresentsWhatTheMonitorShowsAndEndsCleanly) {
  bool reached = false;
  auto realStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration realTaken{};
  uint64_t emulated = 0;
  const int status = RunWindow({}, [&](Machine& m) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w * 3, h * 4) << w << "x" << h;
    EXPECT_GE(w, 640);

    GraphicsScreen(m);
    FillBox(m, 100, 50, 300, 120, 14);
    realStart = std::chrono::steady_clock::now();
    WaitTicks(m, 4);
    const Presenter& p = HostOf(m).presenter();
    Presenter::Frame monitor{};
    RenderShown(m, monitor);
    EXPECT_GE(p.presents(), 1);
    EXPECT_TRUE(p.shown() == monitor) << "the window does not show the drawn box";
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
  EXPECT_GE(std::chrono::duration<double>(realTaken).count(),
            emulatedWaitS - 2.0 * CyclesPerTick / PitHz);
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
    IllegalFunctionCall();
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("delvorix: Illegal function call\n"), std::string::npos) << err;
}

TEST_F(WindowRun, F11TogglesFullscreenAndNeverReachesTheGame) {
  Key got{};
  bool full = false, windowedAgain = false;
  const int status = RunWindow({}, [&](Machine& m) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    auto press = [](SDL_Scancode code, uint16_t mod) {
      for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) PushKey(type, code, mod);
    };
    press(SDL_SCANCODE_F11, KMOD_NONE);
    WaitTicks(m, 3);
    full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    press(SDL_SCANCODE_RETURN, KMOD_LALT);
    WaitTicks(m, 3);
    windowedAgain = !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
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
  const int status =
      RunWindow(WindowOptions{.recordPath = {}, .replayPath = path}, [&](Machine&) { ran = true; });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(ran);
  EXPECT_NE(err.find("delvorix: " + path + ":2: "), std::string::npos) << err;
}

}  // namespace
