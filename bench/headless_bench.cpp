#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/hosts.h"
#include "pc/machine.h"
#include "runtime/keys.h"

namespace {

// An hour of emulated time through the real headless path: a program that polls the keyboard
// like the main loop, and a script that only ends it.
void BM_IdleHour(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / "delvorix_bench_idle_hour.txt";
  std::ofstream(path) << "at 3600 end\n";
  uint64_t polls = 0;
  const GameMain game = [&polls](Machine& m) {
    for (;;) {
      PollKey(m);
      IdleForKey(m);
      ++polls;
    }
  };
  for (auto _ : state) {
    const int status = RunHeadless(path.string(), "", game);
    if (status != 0) state.SkipWithError("the run failed");
  }
  state.counters["polls"] =
      benchmark::Counter(static_cast<double>(polls) / static_cast<double>(state.iterations()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_IdleHour)->Unit(benchmark::kMillisecond);

}  // namespace
