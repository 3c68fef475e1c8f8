#include "creatures/hazards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cell_checks.h"
#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/speaker.h"
#include "runtime/random.h"
#include "runtime/timer.h"
#include "test_hosts.h"
#include "timed_tones.h"

namespace {

class HazardsTest : public GameFixture {
 protected:
  // The line's letters are Stamp's, and o a hazard whose Cell something else has overwritten
  // with blank.
  void StampLine(const std::string& line, const CellLine& d) {
    std::string stamped = line;
    std::replace(stamped.begin(), stamped.end(), 'o', 'H');
    StampFresh(LineBoard(stamped, d));
    for (size_t i = 0; i < line.size(); ++i)
      if (line[i] == 'o') EraseCell(game, d.col + i * d.dCol, d.row + i * d.dRow);
    game.Men = 5;
    game.MenLost = 0;
  }
};

TEST_F(HazardsTest, AFiringHazardShootsAlongItsLinesThroughAllButGoldExitAndBlocks) {
  // `after` is the line by probe colour once the check is done; `target` the last Cell the
  // shot reaches (-1: no shot).
  struct Case {
    const char* line;
    const char* after;
    int target;
  } cases[] = {
      {"F..M", "X...", 3},   {"FM", "X.", 1}, {"F.........M", "X..........", 10},
      {"H..M", "X..M", -1},   // idle: never shoots
      {"o..M", "X...", 3},    // overwritten: no yellow beside its probe point, so it fires
      {"FG.M", "XG.M", -1},   // gold, exit and blocks stop the line
      {"FE.M", "XE.M", -1},   //
      {"FB.M", "XB.M", -1},   //
      {"F..MG", "X...G", 3},  // what lies past the man does not matter
      {"F$.M", "X...", 3},    // a bonus does not stop it and is wiped out
      {"F1.M", "X...", 3},    // nor a creature, which is left invisible
      {"F2.M", "X...", 3},    //
      {"FH.M", "XX..", 3},    // nor another hazard, which is redrawn idle
      {"F.M.M", "X....", 4},  // the man's Cell does not end the sweep: the farther one is hit
      {"F...", "X...", -1},   // nobody there
  };
  for (const CellLine& d : CellLines) {
    for (const Case& c : cases) {
      StampLine(c.line, d);
      const std::string where = std::string(c.line) + " " + d.name;
      const size_t length = std::string(c.line).size();
      const size_t mark = ToneMark();
      const uint64_t start = pc.clock.now;

      HazardSight(game);

      EXPECT_EQ(ReadLine(Board(), length, d), c.after) << where;
      const bool shot = c.target >= 0;
      EXPECT_EQ(game.MenLost, shot ? 1 : 0) << where;
      // One tone a Cell of the shot, then the loss's fifteen.
      std::vector<int> tones(shot ? c.target + 1 : 0, 300);
      if (shot) tones.insert(tones.end(), 15, 100);
      EXPECT_EQ(TonesSince(mark), tones) << where;
      // Four ticks a Cell, then the loss's 72; nothing at all without a shot.
      const uint64_t ticks = shot ? 4 * (c.target + 1) + 72 : 0;
      EXPECT_EQ(pc.clock.now - start, ticks * CyclesPerTick) << where;
      if (shot) {
        for (int k = 1; k <= 4 && game.HazardCol[k] != 0; ++k)
          EXPECT_TRUE(HazardIdle(game, k)) << where << ": hazard " << k << " not idle";
      }
    }
  }
}

TEST_F(HazardsTest, TheShotTravelsCellByCellAndLeavesThemBlank) {
  const CellLine& d = CellLines[0];
  StampLine("F$.M", d);
  WaitTicks(pc, 1);
  WatchHost<std::string> recorder;
  recorder.look = [&](const Machine&) {
    std::string line;
    for (int i = 0; i < 4; ++i) line += Shows(game, d.col + i, d.row);
    return line;
  };
  recorder.mergeSame = true;
  pc.host = &recorder;
  const uint64_t start = pc.clock.now;
  const size_t mark = ToneMark();
  HazardSight(game);
  pc.host = nullptr;

  // Each Cell in turn: blank for two ticks, the fire for two, then blank; then the hazard is
  // drawn idle before the man's loss begins.
  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {".$.M", 2}, {"f$.M", 2}, {"...M", 2}, {".f.M", 2}, {"...M", 2},
      {"..fM", 2}, {"....", 2}, {"...f", 2}, {"h...", 3},
  };
  const auto& frames = recorder.waits;
  ASSERT_GE(frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frames[i].picture, expected[i].first) << "frame " << i;
    EXPECT_EQ(frames[i].to - frames[i].from, expected[i].second * CyclesPerTick) << "frame " << i;
  }
  // A 300 Hz tone of 0.3 tick (7 sound units) as the fire shows on each Cell.
  for (size_t i = 0; i < 4; ++i) {
    const ToneSegment& tone = pc.speaker.timeline.at(mark + i);
    EXPECT_EQ(tone.freqHz, 300) << "tone " << i;
    EXPECT_EQ(UnitsOf(tone), 7u) << "tone " << i;
    EXPECT_EQ(tone.startCycle - start, (2 + 4 * i) * CyclesPerTick) << "tone " << i;
  }
}

TEST_F(HazardsTest, TheHighestNumberedHazardThatSeesTheManShoots) {
  // Four hazards around the man, numbered in reading order: above, left, right, below, each
  // with a bonus between it and the man; the wiped bonus tells which one shot.
  struct Arm {
    int col, row, bonusCol, bonusRow;
  };
  constexpr Arm arms[] = {{10, 2, 10, 4}, {4, 6, 7, 6}, {16, 6, 13, 6}, {10, 11, 10, 9}};
  struct Case {
    const char* states;  // F or H for hazards 1..4
    int shooter;         // 0: none
  } cases[] = {
      {"FFFF", 4}, {"FFFH", 3}, {"FFHH", 2}, {"FHFH", 3},
      {"FHHH", 1}, {"HHHF", 4}, {"HFHH", 2}, {"HHHH", 0},
  };
  for (const Case& c : cases) {
    Rows rows = Filled('.');
    rows[5][9] = 'M';
    for (int k = 0; k < 4; ++k) {
      rows[arms[k].row - 1][arms[k].col - 1] = c.states[k];
      rows[arms[k].bonusRow - 1][arms[k].bonusCol - 1] = '$';
    }
    Stamp(rows);
    game.Men = 5;
    game.MenLost = 0;

    HazardSight(game);

    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(ProbeCell(game, arms[k].bonusCol, arms[k].bonusRow),
                k + 1 == c.shooter ? CellEmpty : CellBonus)
          << c.states << ": bonus of hazard " << k + 1;
    EXPECT_EQ(game.MenLost, c.shooter ? 1 : 0) << c.states;
    // After a shot every hazard is idle again; without one each keeps its state.
    for (int k = 1; k <= 4; ++k)
      EXPECT_EQ(HazardIdle(game, k), c.shooter != 0 || c.states[k - 1] == 'H')
          << c.states << ": hazard " << k;
  }
}

TEST_F(HazardsTest, TheShotIsNotChargedToTheLevelButTheLastLossIs) {
  // A long shot (48 ticks) and the loss (72 ticks): with men left the clock reads as before;
  // the last man's loss runs on the clock, the shot still does not.
  struct Case {
    int16_t men;
    int secondsLater;
  } cases[] = {{3, 0}, {1, 4}};
  for (const Case& c : cases) {
    StampLine("F..........M", CellLines[0]);
    game.Men = c.men;
    const std::string before = ReadClock(pc);
    HazardSight(game);
    EXPECT_EQ(ClockSeconds(ReadClock(pc)) - ClockSeconds(before), c.secondsLater)
        << c.men << " men";
    EXPECT_EQ(game.Men, c.men - 1);
    EXPECT_EQ(game.EndReason, c.men == 1 ? 2 : 0);
  }
}

TEST_F(HazardsTest, EachToggleTurnsAHazardIdleFiringOrLeavesItWithATimerSeed) {
  // Each hazard's Cell starts as a bonus, so that a hazard left alone is seen as such.
  Stamp({
      "....................",
      ".H..................",
      "..........H.........",
      "....................",
      "....................",
      "...G................",
      "..............H.....",
      "....................",
      "...........M........",
      ".......H............",
      "....................",
      "....................",
  });
  constexpr char outcome[] = {'$', 'f', 'h'};  // draws 1, 2, 3
  int seen[5][3] = {};
  for (int trial = 0; trial < 300; ++trial) {
    for (int k = 1; k <= 4; ++k) StampCell(game, SpriteBonus, game.HazardCol[k], game.HazardRow[k]);
    WaitTicks(pc, 1 + trial % 3);
    const auto offHazards = [&] {
      std::vector<std::string> board = Board();
      for (int k = 1; k <= 4; ++k) board[game.HazardRow[k] - 1][game.HazardCol[k] - 1] = '?';
      return board;
    };
    const std::vector<std::string> board = offHazards();
    // The draw each hazard gets: re-seed from the timer, then INT(Random * 3) + 1.
    Machine copy = pc;
    char expected[5] = {};
    for (int k = 1; k <= 4; ++k) {
      Randomize(copy, ReadTimer(copy));
      expected[k] = outcome[static_cast<int>(Random(copy) * 3.0f)];
    }
    const uint64_t start = pc.clock.now;

    ToggleHazards(game);

    EXPECT_EQ(pc.clock.now, start);
    EXPECT_EQ(game.HazardsOn, 1);
    EXPECT_EQ(offHazards(), board) << "trial " << trial;  // nothing else changes
    for (int k = 1; k <= 4; ++k) {
      const char shown = Shows(game, game.HazardCol[k], game.HazardRow[k]);
      ASSERT_EQ(shown, expected[k]) << "trial " << trial << ", hazard " << k;
      for (int t = 0; t < 3; ++t) seen[k][t] += shown == outcome[t];
    }
  }
  // About a third each.
  for (int k = 1; k <= 4; ++k)
    for (int t = 0; t < 3; ++t)
      EXPECT_GE(seen[k][t], 60) << "hazard " << k << " drew " << t + 1 << " " << seen[k][t];
}

}  // namespace
