// CPU use of the window while the game idles in its poll loop: it should sleep, not spin.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>

#include "host/hosts.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

void BM_IdlePollLoopInTheWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X server (DISPLAY is not set)");
    return;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  constexpr uint64_t kSpanCycles = 10 * PitHz;  // ten seconds of play with no key
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    RunWindow({}, [&](Machine& m) {
      GraphicsScreen(m);
      FillBox(m, 100, 50, 540, 150, 14);
      WaitTicks(m, 2);  // the window is up and the picture presented
      const double cpu0 = CpuSeconds();
      const auto wall0 = std::chrono::steady_clock::now();
      const uint64_t end = m.clock.now + kSpanCycles;
      while (m.clock.now < end) benchmark::DoNotOptimize(PollKey(m));
      cpu = CpuSeconds() - cpu0;
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    });
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  state.counters["wall_s"] = wall;
}
BENCHMARK(BM_IdlePollLoopInTheWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
