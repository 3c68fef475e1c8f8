#include "monkey.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pckeys.h"
#include "pc/speaker.h"
#include "pc/stop.h"
#include "scores/scorefile.h"
#include "shell/dump.h"
#include "shell/startup.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SOAK_ASAN 1
#endif

#ifdef SOAK_ASAN
// Declared here: not every compiler ships the sanitizer header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace fs = std::filesystem;

size_t HeapInUse() {
#ifdef SOAK_ASAN
  // The sanitizer's allocator stands in for the C library's, whose counts then read 0.
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

namespace {

constexpr uint64_t Second = PitHz;
constexpr uint64_t Tick = CyclesPerTick;
// The game-over screens last at least three seconds, so a look a second never misses one.
constexpr uint64_t LookEvery = Second;
// After a Q the answer may be swept away by a flush (a man lost in the same pass), so more
// answers follow, and Y stays away until the question has surely had one.
constexpr uint64_t QuitAnswerAgain = 4 * Second;
constexpr int QuitAnswers = 3;
constexpr uint64_t NoYesAfterQuit = 10 * Second;

enum class Act { Arrow, Tap, Quit };

struct Choice {
  int weight;
  Act act;
  char key;  // '\r' is Enter
};

// Arrows mostly; the letters the game reads in play and in its dialogs now and then. Q is rare
// and N comes only as its answer: the another-game question takes the same Y and N, and an N
// there ends the program.
constexpr std::array<Choice, 9> Choices{{
    {780, Act::Arrow, 0},
    {70, Act::Tap, 'y'},
    {40, Act::Tap, '\r'},
    {30, Act::Tap, ' '},
    {15, Act::Tap, 'p'},
    {15, Act::Tap, 's'},
    {15, Act::Tap, 'r'},
    {15, Act::Tap, 'h'},
    {2, Act::Quit, 'q'},
}};

constexpr int TotalWeight() {
  int total = 0;
  for (const Choice& c : Choices) total += c.weight;
  return total;
}

constexpr std::array<Key, 4> ArrowKeys{ArrowUp, ArrowDown, ArrowLeft, ArrowRight};

Key KeyOf(char c) {
  const std::optional<Key> key = c == '\r' ? KeyFromName("enter") : KeyForChar(c);
  if (!key) throw std::logic_error(std::string("no key types ") + c);
  return *key;
}

long DumpField(const std::string& dump, std::string_view name) {
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line))
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
        line[name.size()] == '=')
      return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

Monkey::Monkey(const MonkeyOptions& options) : options_(options), random_(options.seed) {}

uint64_t Monkey::Between(uint64_t low, uint64_t high) { return low + random_() % (high - low + 1); }

// Bursts of quick keys, pauses of a second, now and then a longer think.
uint64_t Monkey::Gap() {
  const uint64_t roll = random_() % 100;
  if (roll < 55) return Between(Tick, 6 * Tick);
  if (roll < 90) return Between(3 * Second / 10, Second);
  return Between(Second, 3 * Second);
}

// How long an arrow stays down: from a tick to well past the typematic delay.
uint64_t Monkey::Hold() {
  const uint64_t roll = random_() % 100;
  if (roll < 40) return Between(Tick, 5 * Tick);
  if (roll < 80) return Between(3 * Second / 10, 12 * Second / 10);
  return Between(12 * Second / 10, 3 * Second);
}

void Monkey::Stop() {
  stopped_ = true;
  throw ProgramExit{0, {}};
}

// Counting only: the keys never depend on what is seen here.
void Monkey::Look(Machine& m) {
  if (!RunningGameState(m)) return;
  const uint64_t now = m.clock.now;
  // Around a game over every wait is looked at, so that the next game is seen at its very
  // first wait and the heap is always measured at the same place.
  if (!inGameOver_ && now < nextLook_) return;
  nextLook_ = now + LookEvery;
  const std::string dump = *RunningGameState(m);
  const long reason = DumpField(dump, "EndReason");
  if (!inGameOver_) {
    if (reason == 0) return;
    inGameOver_ = true;
    current_.endReason = static_cast<int>(reason);
    current_.level = static_cast<int>(DumpField(dump, "Level"));
    current_.score = static_cast<double>(DumpField(dump, "Score"));
    current_.endCycle = now;
    ++gamesOver_;
    return;
  }
  if (reason != 0) return;
  // Y was answered: the next game has begun.
  inGameOver_ = false;
  current_.heapAfter = HeapInUse();
  current_.timelineBytes = m.speaker.timeline.HeldBytes();
  if (onGameDone) onGameDone(current_);
  current_ = GameRecord{};
  current_.startCycle = now;
  if (gamesOver_ >= options_.games) Stop();
}

uint64_t Monkey::NextDue() const {
  const uint64_t release = pending_.empty() ? UINT64_MAX : pending_.front().at;
  return std::min(nextAction_, release);
}

uint64_t Monkey::RunUntil(Machine& m, uint64_t until) {
  Look(m);
  if (m.clock.now >= options_.capCycles) {
    hitCap_ = true;
    Stop();
  }
  // The cap and the next look are stops of the monkey's own, like a key of a script.
  const uint64_t stop = std::min({until, options_.capCycles, nextLook_});
  const uint64_t due = NextDue();
  if (due > stop) return std::max(stop, m.clock.now);
  // Time never runs back: a key whose stamp has passed comes now.
  const uint64_t at = std::max(due, m.clock.now);
  DeliverDue(m, at);
  return at;
}

void Monkey::DeliverDue(Machine& m, uint64_t at) {
  while (!pending_.empty() && pending_.front().at <= at) {
    const Pending p = pending_.front();
    pending_.erase(pending_.begin());
    if (p.down)
      KeyDown(m, p.key, at);
    else
      KeyUp(m, p.key.scan, at);
  }
  if (nextAction_ <= at) {
    Act(m, at);
    nextAction_ = at + Gap();
  }
}

void Monkey::Tap(Machine& m, Key key, uint64_t at) {
  KeyDown(m, key, at);
  KeyUp(m, key.scan, at);
}

void Monkey::ReleaseAll(Machine& m, uint64_t at) {
  std::vector<Pending> kept;
  for (const Pending& p : pending_) {
    if (p.down)
      kept.push_back(p);
    else
      KeyUp(m, p.key.scan, at);
  }
  pending_ = std::move(kept);
}

// Q with its answer right behind it, so that nothing can come between them in the buffer.
void Monkey::QuitAndAnswer(Machine& m, uint64_t at) {
  ReleaseAll(m, at);
  Tap(m, KeyOf('q'), at);
  if (static_cast<int>(random_() % 100) < options_.quitYesPercent) {
    Tap(m, KeyOf('y'), at);
    ++quitsAnsweredYes_;
    return;
  }
  const Key no = KeyOf('n');
  Tap(m, no, at);
  for (int again = 1; again < QuitAnswers; ++again) {
    const uint64_t later = at + again * QuitAnswerAgain;
    const auto place = std::upper_bound(pending_.begin(), pending_.end(), later,
                                        [](uint64_t t, const Pending& p) { return t < p.at; });
    const auto down = pending_.insert(place, {later, no, true});
    pending_.insert(down + 1, {later, no, false});
  }
  noYesUntil_ = std::max(noYesUntil_, at + NoYesAfterQuit);
}

void Monkey::Act(Machine& m, uint64_t at) {
  int roll = static_cast<int>(random_() % TotalWeight());
  const Choice* choice = &Choices.back();
  for (const Choice& c : Choices) {
    if (roll < c.weight) {
      choice = &c;
      break;
    }
    roll -= c.weight;
  }
  switch (choice->act) {
    case Act::Quit:
      QuitAndAnswer(m, at);
      return;
    case Act::Tap:
      if (choice->key == 'y' && at < noYesUntil_) return;
      Tap(m, KeyOf(choice->key), at);
      return;
    case Act::Arrow:
      break;
  }
  const Key arrow = ArrowKeys[random_() % ArrowKeys.size()];
  // A finger lifts a key before it can press it again.
  const auto held = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
    return !p.down && p.key.scan == arrow.scan;
  });
  if (held != pending_.end()) {
    pending_.erase(held);
    KeyUp(m, arrow.scan, at);
  }
  KeyDown(m, arrow, at);
  if (random_() % 100 < 35) {
    KeyUp(m, arrow.scan, at);
    return;
  }
  const uint64_t release = at + Hold();
  const auto place = std::upper_bound(pending_.begin(), pending_.end(), release,
                                      [](uint64_t t, const Pending& p) { return t < p.at; });
  pending_.insert(place, {release, arrow, false});
}

SoakFolder::SoakFolder() {
  std::string pattern = (fs::temp_directory_path() / "delvorix-soak-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no folder for " + pattern);
  path_ = pattern;
  for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, path_ / name);
  home_ = fs::current_path();
  fs::current_path(path_);
}

SoakFolder::~SoakFolder() {
  std::error_code ignored;
  fs::current_path(home_, ignored);
  fs::remove_all(path_, ignored);
}

std::string ScoreFileFault() {
  if (fs::exists(DamagedFileName())) {
    fs::remove(DamagedFileName());  // reported once; later games are judged afresh
    return "the game found its score file damaged and set it aside";
  }
  if (!fs::exists(ScoreFileName)) return "no score file";
  const std::string bytes = ReadBytes(ScoreFileName);
  if (bytes.empty() || bytes.back() != '\x1a') return "no end-of-file byte at the end";
  const std::string_view lines(bytes.data(), bytes.size() - 1);
  size_t count = 0;
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find("\r\n", at);
    if (end == std::string_view::npos) return "text after the last line end";
    const std::string_view line = lines.substr(at, end - at);
    if (line.find_first_of("\r\n\x1a") != std::string_view::npos)
      return "a stray control byte in line " + std::to_string(count + 1);
    ++count;
    at = end + 2;
  }
  if (count != 10) return std::to_string(count) + " lines instead of 10";
  TopTen table;
  if (ReadScoreFile(table) != ScoreRead::Read) return "the game's own reader refuses it";
  for (size_t slot = 2; slot <= 10; ++slot)
    if (table[slot - 1].EntryScore < table[slot].EntryScore)
      return "slot " + std::to_string(slot) + " scores more than the slot above it";
  return {};
}

std::string GameFault(const GameRecord& g) {
  char text[160];
  const double seconds = static_cast<double>(g.Cycles()) / PitHz;
  if (g.endReason < 1 || g.endReason > 3 || g.level < 1 || g.level > 10) {
    std::snprintf(text, sizeof text, "ended with reason %d on level %d", g.endReason, g.level);
  } else if (g.Cycles() > static_cast<uint64_t>(g.level) * LevelAllowanceCycles) {
    std::snprintf(text, sizeof text, "took %.1f s for %d level(s)", seconds, g.level);
  } else if (g.endReason == 1 && g.Cycles() < LevelPlayCycles) {
    // The level clock counts play only, so it cannot run out sooner.
    std::snprintf(text, sizeof text, "ran out of time after only %.1f s", seconds);
  } else {
    return {};
  }
  return text;
}

SoakReport RunSoak(const SoakOptions& options) {
  constexpr size_t MaxFaults = 20;
  SoakReport report;
  // Room for every record up front, so that the heap measured after each game is not moved
  // by the soak's own bookkeeping.
  report.games.reserve(static_cast<size_t>(std::max(options.games, 0)));
  report.heapBefore = HeapInUse();
  {
    SoakFolder folder;
    std::mt19937_64 runs(options.seed);
    const auto done = [&report, &options](const GameRecord& game) {
      report.games.push_back(game);
      report.games.back().run = report.runs;
      const std::string which = "game " + std::to_string(report.games.size()) + " (run " +
                                std::to_string(report.runs) + ")";
      if (const std::string fault = GameFault(game); !fault.empty())
        report.faults.push_back(which + " " + fault);
      if (const std::string fault = ScoreFileFault(); !fault.empty())
        report.faults.push_back("after " + which + ": " + fault);
      if (options.afterGame) options.afterGame(game);
    };
    while (static_cast<int>(report.games.size()) < options.games &&
           report.faults.size() < MaxFaults) {
      if (report.cycles >= options.capCycles) {
        report.capped = true;
        break;
      }
      ++report.runs;
      // The display memory is a quarter megabyte: keep the machine off the stack.
      auto m = std::make_unique<Machine>();
      // The monkey is the host here: like the real ones, it keeps no ended tones.
      m->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
      // Any time of day, so that some games run over midnight.
      m->clock.startHundredths = static_cast<int64_t>(runs() % HundredthsPerDay);
      MonkeyOptions monkeyOptions;
      monkeyOptions.seed = runs();
      monkeyOptions.games = options.games - static_cast<int>(report.games.size());
      monkeyOptions.capCycles = options.capCycles - report.cycles;
      monkeyOptions.quitYesPercent = options.quitYesPercent;
      Monkey monkey(monkeyOptions);
      monkey.onGameDone = done;
      m->host = &monkey;
      const std::string run = "run " + std::to_string(report.runs) + ": ";
      try {
        RunProgram(*m);
        report.faults.push_back(run + "the program returned instead of ending");
      } catch (const ProgramExit& end) {
        if (end.status != 0 || !end.message.empty())
          report.faults.push_back(run + "the program stopped with status " +
                                  std::to_string(end.status) + " \"" + end.message + "\"");
      } catch (const std::exception& e) {
        report.faults.push_back(run + "an exception: " + e.what());
      }
      m->host = nullptr;
      report.cycles += m->clock.now;
      if (monkey.HitCap()) {
        report.capped = true;
        break;
      }
      if (monkey.StoppedByMonkey()) continue;
      if (monkey.InGameOver()) {
        ++report.endedByNo;
        done(monkey.LastGame());
      } else if (monkey.QuitsAnsweredYes() > 0) {
        ++report.quits;
      } else {
        report.faults.push_back(run + "the program ended in play with no quit answered Y");
      }
    }
  }
  report.heapAfter = HeapInUse();
  return report;
}
