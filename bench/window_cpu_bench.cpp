// CPU use of the window while the game idles: it should sleep, not spin, and a picture that
// does not change should cost next to nothing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/hosts.h"
#include "host/sdl/sdl_host.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/text.h"
#include "runtime/timer.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

constexpr uint64_t SpanCycles = 10 * PitHz;  // ten seconds of play with no key

// Runs `pass` in the window for SpanCycles of emulated time over a drawn screen and reports
// the share of one core it took.
void MeasureInTheWindow(benchmark::State& state, const std::function<void(Machine&)>& pass) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X server (DISPLAY is not set)");
    return;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  double cpu = 0, wall = 0;
  int presents = 0, newPictures = 0;
  for (auto _ : state) {
    RunWindow({}, [&](Machine& m) {
      GraphicsScreen(m);
      FillBox(m, 100, 50, 540, 150, 14);
      WaitTicks(m, 2);  // the window is up and the picture presented
      const Presenter& presenter = dynamic_cast<const SdlHost&>(*m.host).presenter();
      const int presents0 = presenter.presents(), newPictures0 = presenter.newPictures();
      const double cpu0 = CpuSeconds();
      const auto wall0 = std::chrono::steady_clock::now();
      const uint64_t end = m.clock.now + SpanCycles;
      while (m.clock.now < end) pass(m);
      cpu = CpuSeconds() - cpu0;
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
      presents = presenter.presents() - presents0;
      newPictures = presenter.newPictures() - newPictures0;
    });
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  state.counters["wall_s"] = wall;
  state.counters["presents"] = presents;
  state.counters["new_pictures"] = newPictures;
}

void BM_IdlePollLoopInTheWindow(benchmark::State& state) {
  MeasureInTheWindow(state, [](Machine& m) {
    benchmark::DoNotOptimize(PollKey(m));
    IdleForKey(m);
  });
}
BENCHMARK(BM_IdlePollLoopInTheWindow)->Iterations(1)->Unit(benchmark::kSecond);

// What the main loop does in play with no key pressed: one poll and the level clock's TIME
// text on every pass, the same pixels but once a second.
void BM_IdlePlayLoopInTheWindow(benchmark::State& state) {
  MeasureInTheWindow(state, [](Machine& m) {
    benchmark::DoNotOptimize(PollKey(m));
    IdleForKey(m);
    const uint64_t seconds = m.clock.now / PitHz;
    const std::string time = "TIME " + std::to_string(seconds / 60) + ":" +
                             (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
    PrintAtPixel(m, time, 500, 1, 15, 1);
  });
}
BENCHMARK(BM_IdlePlayLoopInTheWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
