// Whole games played by a monkey at the keyboard, from the title to each game's own end, with
// the score file, the heap and the length of every game checked after each one. The build's
// sanitizers watch all of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "monkey.h"
#include "pc/clock.h"
#include "scores/scorefile.h"

namespace {

// What the heap may move by from one game to the next: a queue node or two of the keyboard.
constexpr size_t HeapMargin = 16 * 1024;

// The heap just after the first and the last game that were followed by another in the same
// program run; the speaker's record of every tone ever queued is counted or left out.
struct HeapPair {
  size_t first = 0, last = 0;
  int samples = 0;
};

HeapPair HeapAfterGames(const SoakReport& r, bool countTimeline) {
  HeapPair pair;
  for (const GameRecord& g : r.games) {
    if (g.heapAfter == 0) continue;
    const size_t heap = countTimeline ? g.heapAfter : g.heapAfter - g.timelineBytes;
    if (pair.samples++ == 0) pair.first = heap;
    pair.last = heap;
  }
  return pair;
}

void ExpectWholeGames(const SoakReport& r, int games, const std::string& where) {
  for (const std::string& fault : r.faults) ADD_FAILURE() << where << ": " << fault;
  EXPECT_FALSE(r.capped) << where << ": a game never came to its end";
  EXPECT_EQ(r.quits, 0) << where << ": no Q is ever answered Y here";
  // Every game over the monkey counted showed one of the three reasons; the faults above
  // judged their lengths.
  int ended = 0;
  for (const GameRecord& g : r.games) ended += g.endReason >= 1 && g.endReason <= 3;
  EXPECT_EQ(ended, games) << where;
  EXPECT_EQ(static_cast<int>(r.games.size()), games) << where;
}

TEST(Soak, WholeGamesEndByTheirOwnRules) {
  struct Case {
    uint64_t seed;
    int games;
  };
  constexpr Case cases[] = {{1, 5}, {20240611, 3}};
  for (const Case& c : cases) {
    SoakOptions options;
    options.seed = c.seed;
    options.games = c.games;
    options.capCycles = static_cast<uint64_t>(c.games) * 10 * LevelAllowanceCycles;
    const SoakReport r = RunSoak(options);
    const std::string where = "seed " + std::to_string(c.seed);
    ExpectWholeGames(r, c.games, where);
    const HeapPair heap = HeapAfterGames(r, false);
    ASSERT_GE(heap.samples, 2) << where << ": too few games followed by another in one run";
    EXPECT_LE(heap.last, heap.first + HeapMargin) << where << ": heap after the first game "
                                                  << heap.first << ", after the last " << heap.last;
  }
}

// The speaker keeps every tone it ever queued, so the heap grows with every game played; this
// holds once that record is bounded.
TEST(Soak, HeapStaysFlatCountingTheSpeakerTimeline) {
  SoakOptions options;
  options.seed = 1;
  options.games = 5;
  const SoakReport r = RunSoak(options);
  ExpectWholeGames(r, options.games, "seed 1");
  const HeapPair heap = HeapAfterGames(r, true);
  ASSERT_GE(heap.samples, 2);
  EXPECT_LE(heap.last, heap.first + HeapMargin)
      << "heap after the first game " << heap.first << ", after the last " << heap.last;
}

// The checks must see what they guard: a score file damaged between games, and a heap that
// grows by a block a game.
TEST(Soak, ChecksSeeADamagedScoreFileAndAGrowingHeap) {
  SoakOptions damage;
  damage.seed = 1;
  damage.games = 3;
  damage.afterGame = [](const GameRecord&) {
    std::ofstream(ScoreFileName, std::ios::binary | std::ios::trunc) << "---, 0 , 0 ,00-00";
  };
  const SoakReport damaged = RunSoak(damage);
  // The next game's top ten finds it and sets it aside.
  ASSERT_FALSE(damaged.faults.empty());
  EXPECT_NE(damaged.faults.front().find("after game 2"), std::string::npos)
      << damaged.faults.front();

  std::vector<std::unique_ptr<char[]>> kept;
  SoakOptions leak;
  leak.seed = 1;
  leak.games = 3;
  leak.afterGame = [&kept](const GameRecord&) {
    kept.push_back(std::make_unique<char[]>(2 * HeapMargin));
  };
  const HeapPair heap = HeapAfterGames(RunSoak(leak), false);
  ASSERT_GE(heap.samples, 2);
  EXPECT_GT(heap.last, heap.first + HeapMargin);
}

TEST(Soak, GameFaults) {
  constexpr uint64_t Second = PitHz;
  struct Case {
    const char* name;
    int endReason, level;
    uint64_t seconds;
    bool sound;
  };
  constexpr Case cases[] = {
      {"time ran out after three minutes and a bit", 1, 1, 200, true},
      {"time ran out before three minutes", 1, 1, 179, false},
      {"no men left early", 2, 1, 40, true},
      {"level 1 within five minutes", 2, 1, 300, true},
      {"level 1 past five minutes", 2, 1, 301, false},
      {"all ten levels within fifty minutes", 3, 10, 3000, true},
      {"all ten levels past fifty minutes", 3, 10, 3001, false},
      {"no reason", 0, 1, 200, false},
      {"an unknown reason", 4, 1, 200, false},
      {"level 0", 2, 0, 100, false},
      {"level 11", 2, 11, 100, false},
  };
  for (const Case& c : cases) {
    GameRecord g;
    g.endReason = c.endReason;
    g.level = c.level;
    g.startCycle = 7 * Second;
    g.endCycle = g.startCycle + c.seconds * Second;
    EXPECT_EQ(GameFault(g).empty(), c.sound) << c.name << ": " << GameFault(g);
  }
}

TEST(Soak, ScoreFileFaults) {
  std::string whole;
  for (int i = 1; i <= 10; ++i)
    whole += (i == 1 ? "ABC, 900 , 3 ," : "---, 0 , 0 ,") +
             std::string(i == 1 ? "12-25-1990" : "00-00-0000") + "\r\n";
  const std::string nine = whole.substr(0, whole.size() - 24);
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
    bool whole;
  };
  const Case cases[] = {
      {"ten lines and the end byte", whole + '\x1a', true},
      {"no file", "", false},
      {"no end byte", whole, false},
      {"nine lines", nine + '\x1a', false},
      {"eleven lines", whole + "---, 0 , 0 ,00-00-0000\r\n\x1a", false},
      {"bytes after the end byte", whole + "\x1a\x1a", false},
      {"a bare line feed", whole.substr(0, 22) + "\n" + whole.substr(24) + "---\r\n\x1a", false},
      {"a line the game cannot read", "XYZ, 9x9 , 3 ,12-25-1990\r\n" + whole.substr(24) + '\x1a',
       false},
      {"a lower score above a higher",
       "---, 0 , 0 ,00-00-0000\r\n" + nine.substr(24) + "ABC, 900 , 3 ,12-25-1990\r\n\x1a", false},
  };
  SoakFolder folder;
  for (const Case& c : cases) {
    std::filesystem::remove(ScoreFileName);
    if (!c.bytes.empty()) std::ofstream(ScoreFileName, std::ios::binary) << c.bytes;
    EXPECT_EQ(ScoreFileFault().empty(), c.whole) << c.name << ": " << ScoreFileFault();
  }
  std::ofstream(ScoreFileName, std::ios::binary) << whole + '\x1a';
  std::ofstream(DamagedFileName(), std::ios::binary) << "x";
  EXPECT_FALSE(ScoreFileFault().empty()) << "a file set aside as damaged";
  EXPECT_TRUE(ScoreFileFault().empty()) << "reported once, then judged afresh";
}

}  // namespace
