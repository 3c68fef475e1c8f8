// The autoplayer over many seeded games: levels completed, games that finish all ten, the
// scores. Prints a table and draws docs/autoplay-scores.png with the game's own drawing
// operations. AUTOPLAY_GAMES sets the number of games (100), AUTOPLAY_FIRST the first seed (1),
// AUTOPLAY_THREADS the threads; AUTOPLAY_TRACE=1 prints each scene, AUTOPLAY_LOG=1 the player's
// thoughts, AUTOPLAY_PICTURE=0 leaves the picture alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "autoplay/autoplay_host.h"
#include "autoplay/player.h"
#include "host/picture/png.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "runtime/graphics.h"
#include "runtime/text.h"
#include "shell/dump.h"
#include "shell/startup.h"

namespace fs = std::filesystem;

namespace {

// The ULL suffixes matter: one hour is 4,295,455,200 cycles, just past what 32 bits hold.
constexpr uint64_t HourCycles = 3600ULL * 1193182ULL;

// One game's row in the table. A game that never reaches the game-over box keeps these zeros apart
// from its seed, so it counts as no levels and no score, with finished still false.
struct GameResult {
  int seed = 0;
  int levelsDone = 0;
  int endReason = 0;
  long score = 0;
  int menLost = 0;
  double minutes = 0;
  bool finished = false;  // reached the game-over box
};

// Returns the number after the first line of the dump that begins with the name and an equals
// sign, or -1 when no line does. Including the sign in the match keeps "Men" from picking up a
// "MenLost=2" line.
long Field(const std::string& dump, const std::string& name) {
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + "=", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

// An unset or empty variable gives the fallback. Text that does not start with a number reads as
// 0, which turns the on/off switches off.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// One game from the title to the game-over box; the seed is the time of day at start.
GameResult PlayOne(int seed) {
  GameResult r;
  r.seed = seed;
  auto m = std::make_unique<Machine>();
  // Start times a little over a minute apart, across the day: every one seeds its own game.
  m->clock.startHundredths = (6LL * 3600 + 67LL * seed) * 100 + (seed * 37) % 100;
  PlayerOptions options;
  options.playAgain = false;
  if (EnvInt("AUTOPLAY_LOG", 0))
    options.log = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  Player player(options);
  AutoplayHost host(player, nullptr);
  host.stopAt = 3 * HourCycles;
  const bool trace = EnvInt("AUTOPLAY_TRACE", 0) != 0;
  // Runs inside RunProgram and writes straight into r, so everything it captures by reference must
  // outlive that call.
  host.onScene = [&](Scene scene, Machine& pc) {
    const auto state = RunningGameState(pc);
    if (trace && state && scene != Scene::Unknown) {
      const std::string& d = *state;
      std::printf("seed %d %.1fs %s level %ld gold %ld men %ld score %ld %s\n", seed,
                  static_cast<double>(pc.clock.now) / 1193182.0, SceneName(scene),
                  Field(d, "Level"), Field(d, "GoldCount"), Field(d, "Men"), Field(d, "Score"),
                  d.substr(d.find("Time="), 9).c_str());
    }
    // Only the first game-over scene with a readable state is recorded; the finished flag shuts
    // out repeats, which would overwrite the result.
    if (scene != Scene::GameOver || !state || r.finished) return;
    const std::string& dump = *state;
    r.finished = true;
    r.endReason = static_cast<int>(Field(dump, "EndReason"));
    r.score = Field(dump, "Score");
    r.menLost = static_cast<int>(Field(dump, "MenLost"));
    const int level = static_cast<int>(Field(dump, "Level"));
    // The level at the end was not completed, so a game that ends in level 4 has done 3. End
    // reason 3 means all ten. The floor of 0 also covers a missing Level, which Field gives as -1.
    r.levelsDone = r.endReason == 3 ? 10 : std::max(0, level - 1);
    r.minutes = static_cast<double>(pc.clock.now) / 1193182.0 / 60.0;
  };
  m->host = &host;
  // The program may leave by throwing ProgramExit, which counts here as an ordinary end. Whether
  // the game was really over is told by r.finished, not by how the run stopped.
  try {
    RunProgram(*m);
  } catch (const ProgramExit&) {
  }
  // The host is declared after the machine and so is destroyed before it; clearing the pointer
  // keeps the machine from holding a dead host.
  m->host = nullptr;
  return r;
}

// Plays the games on a pool of threads and returns them in seed order, whichever thread finished
// first. The vector has its full size before any thread starts and each index is handed out once,
// so the slots need no lock.
std::vector<GameResult> PlayMany(int games, int threads) {
  std::vector<GameResult> results(static_cast<size_t>(games));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // The atomic increment claims an index, and a thread stops at the first one out of range.
      // With 100 games and 4 threads the counter ends at 104.
      for (int i = next++; i < games; i = next++)
        results[static_cast<size_t>(i)] = PlayOne(i + EnvInt("AUTOPLAY_FIRST", 1));
    });
  for (std::thread& t : pool) t.join();
  return results;
}

void PrintTable(const std::vector<GameResult>& results) {
  const double n = static_cast<double>(results.size());
  double levels = 0, score = 0, lost = 0;
  int allTen = 0, pastFive = 0, unfinished = 0;
  std::map<int, int> reasons, done;
  std::vector<long> scores;
  for (const GameResult& r : results) {
    levels += r.levelsDone;
    lost += r.menLost;
    score += static_cast<double>(r.score);
    allTen += r.endReason == 3;
    pastFive += r.levelsDone >= 5;
    // Unfinished games stay in the sums and in n, so they pull the means down instead of dropping
    // out of them.
    unfinished += !r.finished;
    ++reasons[r.endReason];
    ++done[r.levelsDone];
    scores.push_back(r.score);
  }
  std::sort(scores.begin(), scores.end());
  // Takes the sorted score at the rounded-down rank: of 100 scores, the 90th percentile is at 0.9
  // * 99 = 89.1, so index 89. It relies on the sort above and on at least one result.
  auto pct = [&](double p) { return scores[static_cast<size_t>(p * (n - 1))]; };
  std::printf("\nautoplayer over %zu seeded games\n", results.size());
  std::printf("  levels completed, mean          %6.2f\n", levels / n);
  std::printf("  games past level 5 (>= 5 done)  %6d\n", pastFive);
  std::printf("  ALL LEVELS DONE (EndReason 3)   %6d\n", allTen);
  std::printf("  time limit (EndReason 1)        %6d\n", reasons[1]);
  std::printf("  no men left (EndReason 2)       %6d\n", reasons[2]);
  std::printf("  men lost per game, mean         %6.2f\n", lost / n);
  std::printf("  never reached game over         %6d\n", unfinished);
  std::printf("  score mean                      %8.0f\n", score / n);
  std::printf("  score min / median / max        %ld / %ld / %ld\n", scores.front(), pct(0.5),
              scores.back());
  std::printf("  score 10th / 90th percentile    %ld / %ld\n", pct(0.1), pct(0.9));
  std::printf("\n  games that ended early (seed: levels done, end reason, men lost)\n");
  for (const GameResult& r : results)
    if (r.levelsDone < 10)
      std::printf("    seed %3d: %2d levels, reason %d, %d men lost\n", r.seed, r.levelsDone,
                  r.endReason, r.menLost);
  std::printf("\n  levels done  games\n");
  // Indexing the map adds a zero for a count that never came up, so all eleven rows are printed.
  for (int l = 0; l <= 10; ++l) std::printf("  %11d  %5d\n", l, done[l]);
}

// Bars drawn on an emulated screen with the game's own box and text operations.
void DrawHistogram(const std::vector<GameResult>& results, const std::string& path) {
  auto m = std::make_unique<Machine>();
  GraphicsScreen(*m);
  FillBox(*m, 0, 0, 639, 199, 1);
  PrintAt(*m, "AUTOPLAYER: " + std::to_string(results.size()) + " SEEDED GAMES", 1, 3, 15, 1);

  // Draws one framed bar chart, 300 pixels wide from the given left edge, with one label for each
  // count.
  auto panel = [&](int left, const std::string& title, const std::vector<int>& counts,
                   const std::vector<std::string>& labels, int colour) {
    const int width = 300, top = 30, bottom = 170;
    const int bars = static_cast<int>(counts.size());
    // At least 1, so that a panel whose counts are all zero does not divide by zero.
    const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
    PrintAtPixel(*m, title, left, 16, 14, 1);
    DrawBox(*m, left - 2, top - 2, left + width + 1, bottom + 1, 7);
    const int barW = width / bars;
    for (int b = 0; b < bars; ++b) {
      // Heights are scaled to the tallest bar, which gets the full 140 pixels. The division rounds
      // down, so 1 game against 200 has height 0: no bar is drawn, but its number still is.
      const int h = (bottom - top) * counts[static_cast<size_t>(b)] / most;
      const int x = left + b * barW;
      if (h > 0) FillBox(*m, x + 1, bottom - h, x + barW - 2, bottom, colour);
      if (counts[static_cast<size_t>(b)] > 0)
        PrintAtPixel(*m, std::to_string(counts[static_cast<size_t>(b)]), x + 1,
                     std::max(top, bottom - h - 9), 15, 1);
      PrintAtPixel(*m, labels[static_cast<size_t>(b)], x + 1, 176, 15, 1);
    }
  };
  std::vector<int> levelCounts(11, 0);
  std::vector<std::string> levelLabels;
  for (int l = 0; l <= 10; ++l) levelLabels.push_back(std::to_string(l));
  // The eleven slots stand for 0 to 10 levels, the range PlayOne keeps levelsDone to.
  for (const GameResult& r : results) ++levelCounts[static_cast<size_t>(r.levelsDone)];
  panel(12, "LEVELS COMPLETED", levelCounts, levelLabels, 10);

  // Most games finish all ten levels, so the scores crowd the top: finer bars there.
  constexpr long Low = 70000, Bin = 2000;
  constexpr int Bars = 10;
  std::vector<int> scoreCounts(Bars, 0);
  std::vector<std::string> scoreLabels{"<70"};
  for (int b = 1; b < Bars; ++b)
    scoreLabels.push_back(std::to_string((Low + (b - 1) * Bin) / 1000));
  for (const GameResult& r : results) {
    // Bar 0 takes everything under 70000 and the last bar everything from 86000 up. A score of
    // 75500 gives 1 + 5500 / 2000 = 3, the bar labelled 74.
    const long bar = r.score < Low ? 0 : std::min<long>(Bars - 1, 1 + (r.score - Low) / Bin);
    ++scoreCounts[static_cast<size_t>(bar)];
  }
  panel(328, "SCORE, THOUSANDS", scoreCounts, scoreLabels, 14);
  PrintAt(*m, "EACH BAR: GAMES", 25, 3, 7, 1);
  if (!WriteScreenPng(path, *m, true)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void BM_AutoplayGames(benchmark::State& state) {
  const int games = EnvInt("AUTOPLAY_GAMES", 100);
  const int threads = EnvInt("AUTOPLAY_THREADS",
                             static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  // The games read the pictures and write their score file in a folder of their own.
  const fs::path folder = fs::temp_directory_path() / "delvorix_autoplay_bench";
  fs::create_directories(folder);
  for (const char* f : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / f, folder / f,
                  fs::copy_options::overwrite_existing);
  // A score file left by an earlier run would otherwise be there when the first game starts.
  fs::remove(folder / "DELVORIX.SCR");
  const fs::path home = fs::current_path();
  // The current folder belongs to the whole process, so it is changed before the threads start and
  // put back only after PlayMany has joined them.
  fs::current_path(folder);
  std::vector<GameResult> results;
  for (auto _ : state) results = PlayMany(games, threads);
  fs::current_path(home);

  double levels = 0;
  int allTen = 0;
  for (const GameResult& r : results) {
    levels += r.levelsDone;
    allTen += r.endReason == 3;
  }
  state.counters["levels"] = levels / games;
  state.counters["all_ten"] = allTen;
  PrintTable(results);
  const fs::path png =
      fs::path(__FILE__).parent_path().parent_path() / "docs" / "autoplay-scores.png";
  if (EnvInt("AUTOPLAY_PICTURE", 1)) {
    DrawHistogram(results, png.string());
    std::printf("  histogram: %s\n", png.string().c_str());
  }
}
// One iteration is already the whole batch of games, so the library must not repeat it to steady
// its timing.
BENCHMARK(BM_AutoplayGames)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
