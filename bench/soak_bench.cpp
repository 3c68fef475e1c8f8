// The monkey soak over many whole games: games a second, emulated seconds a wall second, how
// the games ended, the peak resident memory and the heap before, during and after. Prints a
// table. SOAK_GAMES sets the number of games (1000), SOAK_SEED the seed (1), SOAK_QUIT_YES the
// percentage of Q presses answered Y (2).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "../tests/soak/monkey.h"
#include "pc/clock.h"

namespace {

// Falls back when the variable is unset or empty; text that is not a number reads as 0.
long EnvLong(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

double Seconds(uint64_t cycles) { return static_cast<double>(cycles) / PitHz; }

double KiB(size_t bytes) { return static_cast<double>(bytes) / 1024.0; }

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

// Gathers everything in one pass over the games, then prints it. The wall time is passed in
// because the report carries only emulated time.
void PrintTable(const SoakReport& r, double wallSeconds) {
  const double games = static_cast<double>(r.games.size());
  std::map<int, int> reasons, levels;
  std::vector<double> lengths;
  std::vector<const GameRecord*> sampled;
  // Games counted by the program run they belong to, to find the longest run of games without a
  // restart.
  std::map<int, int> gamesInRun;
  size_t timelineMost = 0;
  for (const GameRecord& g : r.games) {
    ++reasons[g.endReason];
    ++levels[g.level];
    ++gamesInRun[g.run];
    lengths.push_back(Seconds(g.Cycles()));
    // A zero heapAfter is taken as no measurement, so only games with a figure enter the heap
    // comparison.
    if (g.heapAfter) sampled.push_back(&g);
    timelineMost = std::max(timelineMost, g.timelineBytes);
  }
  int mostInRun = 0;
  for (const auto& [run, count] : gamesInRun) mostInRun = std::max(mostInRun, count);
  // The percentiles below index into this order, so the sort has to come first.
  std::sort(lengths.begin(), lengths.end());
  // Picks the length at the rounded-down rank: for 1000 games the 99th percentile is at 0.99 * 999
  // = 989.01, so index 989. With no games it gives 0 instead of reading an empty vector.
  const auto at = [&](double p) {
    return lengths.empty() ? 0.0 : lengths[static_cast<size_t>(p * (lengths.size() - 1))];
  };
  // Read from the environment again, not from the report, so the default here has to match the one
  // in BM_MonkeySoak.
  std::printf("\nmonkey soak, seed %ld\n", EnvLong("SOAK_SEED", 1));
  std::printf("  %-40s %12.0f\n", "games ended by their own rules", games);
  // Looking up a reason that never occurred adds it with a count of 0, which is why the map is not
  // const.
  std::printf("  %-40s %12d\n", "  time limit expired (EndReason 1)", reasons[1]);
  std::printf("  %-40s %12d\n", "  no men left (EndReason 2)", reasons[2]);
  std::printf("  %-40s %12d\n", "  all levels done (EndReason 3)", reasons[3]);
  std::printf("  %-40s %12d\n", "program runs", r.runs);
  std::printf("  %-40s %12d\n", "  ended by N at ANOTHER GAME", r.endedByNo);
  std::printf("  %-40s %12d\n", "  ended by Q then Y in play", r.quits);
  std::printf("  %-40s %12d\n", "most games in one run", mostInRun);
  std::printf("  %-40s %12s\n", "emulated-time cap reached", r.capped ? "yes" : "no");
  std::printf("  %-40s %12zu\n", "faults", r.faults.size());
  std::printf("  %-40s %12.2f\n", "wall seconds", wallSeconds);
  std::printf("  %-40s %12.1f\n", "games a wall second", games / wallSeconds);
  std::printf("  %-40s %12.0f\n", "emulated seconds", Seconds(r.cycles));
  std::printf("  %-40s %12.0f\n", "emulated seconds a wall second",
              Seconds(r.cycles) / wallSeconds);
  std::printf("  %-40s %5.0f %6.0f\n", "game length s, min / median", at(0), at(0.5));
  std::printf("  %-40s %5.0f %6.0f\n", "game length s, 99th percentile / max", at(0.99), at(1));
  std::printf("  %-40s %12ld\n", "peak resident memory, KiB", PeakResidentKiB());
  std::printf("  %-40s %12.1f\n", "heap in use before, KiB", KiB(r.heapBefore));
  // The samples keep the order of the games, so front and back are the earliest and latest
  // measured. Heap is shown with and without the speaker's timeline, so that growth from queued
  // notes can be told from growth elsewhere.
  if (!sampled.empty()) {
    const GameRecord& first = *sampled.front();
    const GameRecord& last = *sampled.back();
    std::printf("  %-40s %12.1f\n", "heap after the first game, KiB", KiB(first.heapAfter));
    std::printf("  %-40s %12.1f\n", "heap after the last game in a run, KiB", KiB(last.heapAfter));
    std::printf("  %-40s %12.1f\n", "  of which the speaker's timeline, KiB",
                KiB(last.timelineBytes));
    std::printf("  %-40s %12.1f\n", "heap less timeline, first game, KiB",
                KiB(first.heapAfter - first.timelineBytes));
    std::printf("  %-40s %12.1f\n", "heap less timeline, last game, KiB",
                KiB(last.heapAfter - last.timelineBytes));
  }
  std::printf("  %-40s %12.1f\n", "largest speaker timeline, KiB", KiB(timelineMost));
  std::printf("  %-40s %12.1f\n", "heap in use after, KiB", KiB(r.heapAfter));
  std::printf("\n  level at game over  games\n");
  // The map is ordered, so levels come out ascending, and levels at which no game ended have no
  // row.
  for (const auto& [level, count] : levels) std::printf("  %18d  %5d\n", level, count);
  for (const std::string& f : r.faults) std::printf("  FAULT %s\n", f.c_str());
}

void BM_MonkeySoak(benchmark::State& state) {
  SoakOptions options;
  options.seed = static_cast<uint64_t>(EnvLong("SOAK_SEED", 1));
  // This also sets the cap on emulated time below, one hour for each game: 1000 games may take
  // 3,600,000 emulated seconds in all.
  options.games = static_cast<int>(EnvLong("SOAK_GAMES", 1000));
  options.quitYesPercent = static_cast<int>(EnvLong("SOAK_QUIT_YES", 2));
  // Ten levels of three minutes and more for each game, and then some.
  options.capCycles = static_cast<uint64_t>(options.games) * 60 * 60 * PitHz;
  // Declared outside the loop because the counters and the table need the report after timing has
  // ended.
  SoakReport report;
  double wall = 0;
  for (auto _ : state) {
    // The wall time is taken by hand because the rates below divide by it.
    const auto start = std::chrono::steady_clock::now();
    report = RunSoak(options);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["games_per_s"] = static_cast<double>(report.games.size()) / wall;
  state.counters["emulated_x"] = Seconds(report.cycles) / wall;
  state.counters["faults"] = static_cast<double>(report.faults.size());
  PrintTable(report, wall);
}
// A single iteration is the whole soak, so the library is kept from repeating it.
BENCHMARK(BM_MonkeySoak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
