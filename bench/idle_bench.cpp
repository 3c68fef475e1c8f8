// An hour of idle play: the main loop's PollKey with nothing pressed, over a host that
// delivers nothing. Shows what the tick-long idle of an empty poll costs.
#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "runtime/keys.h"

namespace {

class QuietHost : public Host {
 public:
  uint64_t RunUntil(Machine&, uint64_t until) override {
    ++calls;
    return until;
  }
  uint64_t calls = 0;
};

void IdleHour(benchmark::State& state) {
  constexpr uint64_t OneHourCycles = 3600 * PitHz;
  uint64_t polls = 0;
  for (auto _ : state) {
    Machine m;
    QuietHost host;
    m.host = &host;
    while (m.clock.now < OneHourCycles) {
      benchmark::DoNotOptimize(PollKey(m));
      IdleForKey(m);
      ++polls;
    }
  }
  state.counters["polls/hour"] =
      benchmark::Counter(static_cast<double>(polls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(IdleHour)->Unit(benchmark::kMillisecond);

}  // namespace
