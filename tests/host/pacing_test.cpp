// Emulated time against real time, as every paced host keeps them.
#include "host/session/pacing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "host/session/script.h"
#include "host/session/script_player.h"
#include "pc/clock.h"

namespace {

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

constexpr int64_t Ms = 1'000'000;

ScriptPlayer PlayerOf(const std::string& text) {
  std::istringstream in(text);
  return ScriptPlayer(ParseScript(in));
}

TEST(PacedRun, AnchorsAtTheFirstStartAndSaysWhenTheAnchorMoved) {
  PacedRun run(nullptr);
  EXPECT_TRUE(run.Begin(7'000 * Ms, 1000)) << "the first start anchors";
  EXPECT_EQ(run.pacer().RealAt(1000), 7'000 * Ms);
  EXPECT_FALSE(run.Begin(7'010 * Ms, 1000 + PitHz / 100)) << "on time: no move";
  // Real time ran three seconds past the emulated target: the anchor moves, and the next start
  // says so once.
  EXPECT_TRUE(run.Reached(10'010 * Ms, 1000 + PitHz / 100));
  EXPECT_EQ(run.pacer().RealAt(1000 + PitHz / 100), 10'010 * Ms);
  EXPECT_TRUE(run.Begin(10'010 * Ms, 1000 + PitHz / 100));
  EXPECT_FALSE(run.Begin(10'011 * Ms, 1000 + PitHz / 100));
  // A stall between two calls moves it too.
  EXPECT_TRUE(run.Begin(20'000 * Ms, 1000 + PitHz / 100));
}

TEST(PacedRun, ReachesTheTargetInRealTimeAndStampsWithinTheCall) {
  PacedRun run(nullptr);
  run.Begin(0, 0);
  const uint64_t second = PitHz;
  EXPECT_FALSE(run.Reached(999 * Ms, second));
  EXPECT_TRUE(run.Reached(1'000 * Ms, second));
  EXPECT_EQ(run.pacer().RealAt(second), 1'000 * Ms) << "just late: the anchor stays";
  EXPECT_EQ(run.StampAt(500 * Ms, 0, second), second / 2);
  EXPECT_EQ(run.StampAt(2'000 * Ms, 0, second), second) << "never past until";
  EXPECT_EQ(run.StampAt(100 * Ms, second / 2, second), second / 2) << "never before now";
}

TEST(PacedRun, PlaysAScriptAtRealSpeed) {
  ScriptPlayer player = PlayerOf("at 2 key y\n");
  PacedRun run(&player);
  run.Begin(0, 0);
  const uint64_t second = PitHz;
  const struct Case {
    const char* name;
    int64_t realMs;
    uint64_t until;
    bool wantDue;
    int wantSleepMs;
  } cases[] = {
      {"long before the key: the longest sleep", 0, 3 * second, false, 100},
      {"the key is close: sleep to it", 1'950, 3 * second, false, 50},
      {"the key is due", 2'000, 3 * second, true, 0},
      {"due, but past this call's end", 2'500, second, false, 0},
      {"the call ends first", 500, second * 53 / 100, false, 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run.ScriptDue(c.realMs * Ms, 0, c.until), c.wantDue) << c.name;
    EXPECT_EQ(run.SleepMs(c.realMs * Ms, 0, c.until, INT64_MAX), c.wantSleepMs) << c.name;
  }
  EXPECT_EQ(run.SleepMs(0, 0, 3 * second, 16 * Ms + 1), 17) << "a frame due: rounded up";
  EXPECT_FALSE(PacedRun(nullptr).ScriptDue(0, 0, second)) << "no script, never due";
}

}  // namespace
