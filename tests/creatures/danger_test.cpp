#include "creatures/danger.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cell_checks.h"
#include "game_fixture.h"
#include "pc/clock.h"
#include "runtime/timer.h"
#include "test_hosts.h"

namespace {

class DangerTest : public GameFixture {
 protected:
  void Fresh(const std::vector<std::string>& rows) {
    StampFresh(rows);
    game.Men = 5;
    game.MenLost = 0;
  }
};

TEST_F(DangerTest, ACreatureShootsAlongItsLinesThroughAllButGoldExitAndBlocks) {
  // `after` is the line by probe colour once the check is done; `shooter` the position on
  // the line of the creature that shoots, `target` the man's (-1: no shot).
  struct Case {
    const char* line;
    const char* after;
    int shooter, target;
  } cases[] = {
      {"1..M", "....", 0, 3},  // the shooter's own Cell is left blank
      {"1M", "..", 0, 1},       {"1.........M", "...........", 0, 10},
      {"2..M", "....", 0, 3},   {"1G.M", "XG.M", -1, -1},  // gold, exit and blocks stop the line
      {"1E.M", "XE.M", -1, -1},                            //
      {"1B.M", "XB.M", -1, -1},                            //
      {"1..B", "X..B", -1, -1},                            // nobody there
      {"1$.M", "....", 0, 3},    // a bonus does not stop it and is wiped out
      {"1H.M", "....", 0, 3},    // nor an idle hazard, which is left blank
      {"12.M", "....", 0, 3},    // nor the other creature
      {"21.M", "X...", 1, 3},    // the first creature shoots; the second stays
      {"1.M.M", "....M", 0, 2},  // the first man seen ends the sweep
  };
  for (const CellLine& d : CellLines) {
    for (const Case& c : cases) {
      const std::string line = c.line;
      const std::string where = line + " " + d.name;
      Fresh(LineBoard(line, d));
      const bool shot = c.target >= 0;
      // The man is the one the creature should see; a man image past him is only a picture.
      if (shot) {
        game.ManCol = static_cast<int16_t>(d.col + c.target * d.dCol);
        game.ManRow = static_cast<int16_t>(d.row + c.target * d.dRow);
      }
      const uint64_t start = pc.clock.now;
      const int16_t col1 = game.Creature1Col, row1 = game.Creature1Row;

      DangerCheck(game);

      EXPECT_EQ(ReadLine(Board(), line.size(), d), c.after) << where;
      EXPECT_EQ(game.MenLost, shot ? 1 : 0) << where;
      // Six ticks of blinking, two a Cell of the bolt, then the loss's 72.
      const uint64_t ticks = shot ? 6 + 2 * (c.target - c.shooter + 1) + 72 : 0;
      EXPECT_EQ(pc.clock.now - start, ticks * CyclesPerTick) << where;
      // An invisible creature is still on the board where it was.
      EXPECT_EQ(game.Creature1Col, col1) << where;
      EXPECT_EQ(game.Creature1Row, row1) << where;
    }
  }
}

TEST_F(DangerTest, TheCreatureBlinksThenTheBoltGoesCellByCell) {
  const CellLine& d = CellLines[0];
  Fresh(LineBoard("1$.M", d));
  WaitTicks(pc, 1);
  WatchHost<std::string> recorder;
  recorder.look = [&](const Machine&) {
    std::string line;
    for (int i = 0; i < 4; ++i) line += Shows(game, d.col + i, d.row);
    return line;
  };
  recorder.mergeSame = true;
  pc.host = &recorder;
  DangerCheck(game);
  pc.host = nullptr;

  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"C$.M", 1}, {".$.M", 1}, {"C$.M", 1}, {".$.M", 1}, {"C$.M", 1}, {".$.M", 1}, {"*$.M", 1},
      {".$.M", 1}, {".*.M", 1}, {"...M", 1}, {"..*M", 1}, {"...M", 1}, {"...*", 1},
  };
  const auto& frames = recorder.waits;
  ASSERT_GE(frames.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frames[i].picture, expected[i].first) << "frame " << i;
    EXPECT_EQ(frames[i].to - frames[i].from, expected[i].second * CyclesPerTick) << "frame " << i;
  }
  // Then the loss begins on a blank line.
  EXPECT_EQ(frames[expected.size()].picture, "....");
}

TEST_F(DangerTest, TheWarningTunePlaysUnlessSoundIsOff) {
  struct Case {
    int16_t soundOff;
    std::vector<int> tones;
  } cases[] = {
      // C to B in octave 0, then the loss's fifteen tones.
      {0, {65,  73,  82,  87,  98,  110, 123, 100, 100, 100, 100,
           100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
      {1, {}},
  };
  for (const Case& c : cases) {
    Fresh(LineBoard("1..M", CellLines[0]));
    game.SoundOff = c.soundOff;
    const size_t mark = ToneMark();
    const uint64_t start = pc.clock.now;
    DangerCheck(game);
    EXPECT_EQ(TonesSince(mark), c.tones) << "SoundOff " << c.soundOff;
    EXPECT_EQ(pc.clock.now - start, (6 + 8 + 72) * CyclesPerTick) << "SoundOff " << c.soundOff;
  }
}

TEST_F(DangerTest, HazardsFirstThenTheFirstCreatureThenTheSecond) {
  // The man at (10,6); a hazard above him, creature 1 to his left, creature 2 to his right,
  // each with a bonus on its line: the wiped bonus tells who shot.
  struct Case {
    const char* name;
    char hazard;  // F firing, H idle
    int16_t hazardsOn, gone1, gone2, men;
    char shooter;  // H, 1, 2 or . for none
  } cases[] = {
      {"a firing hazard before both creatures", 'F', 1, 0, 0, 5, 'H'},
      {"the first creature before the second", 'H', 1, 0, 0, 5, '1'},
      {"the second when the first is gone", 'H', 1, 1, 0, 5, '2'},
      {"none when both are gone", 'H', 1, 1, 1, 5, '.'},
      {"no hazard shot while hazards are off", 'F', 0, 0, 0, 5, '1'},
      {"the last man lost to a hazard is not shot again", 'F', 1, 0, 0, 1, 'H'},
  };
  for (const Case& c : cases) {
    Rows rows = Filled('.');
    rows[0][9] = c.hazard;
    rows[2][9] = '$';
    rows[5] = "...1..$..M...$..2...";
    Fresh(rows);
    game.HazardsOn = c.hazardsOn;
    game.Creature1Gone = c.gone1;
    game.Creature2Gone = c.gone2;
    game.Men = c.men;

    DangerCheck(game);

    EXPECT_EQ(ProbeCell(game, 10, 3), c.shooter == 'H' ? CellEmpty : CellBonus) << c.name;
    EXPECT_EQ(ProbeCell(game, 7, 6), c.shooter == '1' ? CellEmpty : CellBonus) << c.name;
    EXPECT_EQ(ProbeCell(game, 14, 6), c.shooter == '2' ? CellEmpty : CellBonus) << c.name;
    EXPECT_EQ(game.MenLost, c.shooter == '.' ? 0 : 1) << c.name;
    EXPECT_EQ(game.Men, c.men - (c.shooter == '.' ? 0 : 1)) << c.name;
  }
}

TEST_F(DangerTest, UpBeforeDownBeforeRightBeforeLeft) {
  // Creature 1 at (10,6) with a man image and a bonus in each of the given directions; only
  // the bonus on the line it shot along is gone.
  struct Arm {
    char name;
    int manCol, manRow, bonusCol, bonusRow;
  };
  constexpr Arm arms[] = {
      {'U', 10, 2, 10, 4}, {'D', 10, 10, 10, 8}, {'R', 16, 6, 13, 6}, {'L', 4, 6, 7, 6}};
  struct Case {
    const char* seen;
    char shot;
  } cases[] = {
      {"UDRL", 'U'}, {"DRL", 'D'}, {"RL", 'R'}, {"L", 'L'}, {"UL", 'U'}, {"DR", 'D'}, {"UR", 'U'},
  };
  for (const Case& c : cases) {
    Rows rows = Filled('.');
    rows[5][9] = '1';
    for (const Arm& arm : arms) {
      if (std::string(c.seen).find(arm.name) == std::string::npos) continue;
      rows[arm.manRow - 1][arm.manCol - 1] = 'M';
      rows[arm.bonusRow - 1][arm.bonusCol - 1] = '$';
    }
    Fresh(rows);

    DangerCheck(game);

    EXPECT_EQ(game.MenLost, 1) << c.seen;
    for (const Arm& arm : arms) {
      if (std::string(c.seen).find(arm.name) == std::string::npos) continue;
      EXPECT_EQ(ProbeCell(game, arm.bonusCol, arm.bonusRow),
                arm.name == c.shot ? CellEmpty : CellBonus)
          << c.seen << ": bonus " << arm.name;
    }
  }
}

TEST_F(DangerTest, TheShotCountsOnTheLevelClockButTheLossDoesNot) {
  // A creature in column 1 and the man in column 20: twenty Cells of bolt.
  Fresh({
      "....................",
      "....................",
      "....................",
      "....................",
      "....................",
      "1..................M",
      "....................",
      "....................",
      "....................",
      "....................",
      "....................",
      "....................",
  });
  Machine later = pc;
  later.host = nullptr;
  WaitTicks(later, 6 + 2 * 20);
  DangerCheck(game);
  EXPECT_EQ(game.MenLost, 1);
  EXPECT_EQ(ReadClock(pc), ReadClock(later));
}

}  // namespace
