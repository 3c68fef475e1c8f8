#include "board/exit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cell_checks.h"
#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/speaker.h"
#include "runtime/sound.h"
#include "runtime/timer.h"
#include "test_hosts.h"

namespace {

class ExitTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    pc.host = &watch;
  }

  // As the loop calls it: the flag first, then the exit.
  void ShowTheExit() {
    // The tune of a try before has played out, so it cannot hold up this one's notes.
    do WaitTicks(pc, 1);
    while (QueuedEntries(pc) > 0);
    watch.waits.clear();
    startCycle = pc.clock.now;
    toneMark = pc.speaker.timeline.size();
    game.ExitShown = 1;
    ShowExit(game);
  }
  uint64_t CyclesSinceShow() const { return pc.clock.now - startCycle; }

  std::vector<ToneSegment> TuneSinceShow() const {
    return {pc.speaker.timeline.begin() + static_cast<std::ptrdiff_t>(toneMark),
            pc.speaker.timeline.end()};
  }

  // Lets time run as a machine without a host would, and shows the test the game at every wait.
  WatchHost<Rows> watch;
  uint64_t startCycle = 0;
  size_t toneMark = 0;
};

// The cells that differ between two readings of the Board.
std::vector<std::pair<int, int>> Changed(const Rows& before, const Rows& after) {
  std::vector<std::pair<int, int>> cells;
  for (int row = 1; row <= BoardRows; ++row)
    for (int col = 1; col <= BoardColumns; ++col)
      if (before[row - 1][col - 1] != after[row - 1][col - 1]) cells.push_back({col, row});
  return cells;
}

TEST_F(ExitTest, BlinksIntoViewOnAnEmptyCell) {
  struct Case {
    const char* name;
    Rows board;
    std::set<std::pair<int, int>> empty;  // the only empty Cells, or all if none are named
  };
  Rows crowded = Filled('B');
  Put(crowded, 10, 6, 'M');
  Put(crowded, 3, 2, 'G');
  Put(crowded, 15, 9, '$');
  Put(crowded, 7, 11, 'H');
  const std::set<std::pair<int, int>> few = {{1, 1}, {11, 6}, {20, 12}};
  for (auto [col, row] : few) Put(crowded, col, row, '.');
  Rows lastBesideTheMan = Filled('G');
  Put(lastBesideTheMan, 5, 5, 'M');
  Put(lastBesideTheMan, 5, 6, '.');
  Rows open = Filled('.');
  Put(open, 4, 4, 'M');
  Put(open, 9, 9, 'B');
  const Case cases[] = {
      {"an open Board", open, {}},
      {"three empty Cells", crowded, few},
      {"one empty Cell, next to the man", lastBesideTheMan, {{5, 6}}},
  };
  for (const Case& c : cases) {
    std::set<std::pair<int, int>> chosen;
    for (int tick = 0; tick < 12; ++tick) {
      SCOPED_TRACE(std::string(c.name) + ", try " + std::to_string(tick));
      Stamp(c.board);
      game.HazardsOn = 0;
      const Rows before = Board();
      watch.look = [&](const Machine&) { return Board(); };
      ShowTheExit();
      watch.look = nullptr;
      std::vector<Rows> seen;
      std::vector<uint64_t> waits;
      for (const auto& w : watch.waits) {
        seen.push_back(w.picture);
        waits.push_back((w.to - w.from) / CyclesPerTick);
      }

      const Rows after = Board();
      const auto changed = Changed(before, after);
      ASSERT_EQ(changed.size(), 1u) << Show(after);
      const auto [col, row] = changed[0];
      EXPECT_EQ(before[row - 1][col - 1], '.');
      EXPECT_EQ(after[row - 1][col - 1], 'E');
      if (!c.empty.empty()) {
        EXPECT_TRUE(c.empty.count(changed[0]));
      }
      chosen.insert(changed[0]);

      // Blank, two ticks, exit, three ticks; four times over, nothing else touched. (On a
      // crowded Board the search itself may wait a tick now and then before it.)
      std::string blinks, searchWaits, blinkWaits;
      for (size_t i = 0; i < seen.size(); ++i) {
        blinks += seen[i][row - 1][col - 1];
        (i + 8 < seen.size() ? searchWaits : blinkWaits) += std::to_string(waits[i]);
        Rows rest = seen[i];
        rest[row - 1][col - 1] = '.';
        Rows restBefore = before;
        restBefore[row - 1][col - 1] = '.';
        EXPECT_EQ(rest, restBefore);
      }
      ASSERT_GE(blinks.size(), 8u);
      EXPECT_EQ(blinks.substr(blinks.size() - 8), ".E.E.E.E");
      EXPECT_EQ(blinks.substr(0, blinks.size() - 8), std::string(blinks.size() - 8, '.'));
      EXPECT_EQ(blinkWaits, "23232323");
      EXPECT_EQ(searchWaits, std::string(searchWaits.size(), '1'));
      EXPECT_EQ(game.ExitShown, 1);
    }
    if (c.empty.size() != 1) {
      EXPECT_GT(chosen.size(), 1u) << c.name << ": a random Cell";
    }
  }
}

TEST_F(ExitTest, TheHazardsAreDrawnIdleOnceTheExitStands) {
  for (int hazardsOn : {1, 0}) {
    SCOPED_TRACE(hazardsOn ? "hazards on" : "hazards off");
    Rows board = Filled('.');
    Put(board, 1, 1, 'M');
    Put(board, 2, 3, 'F');
    Put(board, 18, 5, 'F');
    Put(board, 2, 7, 'H');
    Put(board, 18, 9, 'F');
    Stamp(board);
    game.HazardsOn = static_cast<int16_t>(hazardsOn);
    watch.look = [&](const Machine&) {
      std::string idle;
      for (int k = 1; k <= 4; ++k) idle += HazardIdle(game, k) ? 'i' : 'f';
      return Rows{idle};
    };
    ShowTheExit();
    watch.look = nullptr;
    EXPECT_EQ(watch.waits.size(), 8u) << "eight waits";
    for (const auto& w : watch.waits)
      EXPECT_EQ(w.picture, Rows{"ffif"}) << "still as they were while the exit blinks";
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(HazardIdle(game, k), hazardsOn == 1 || k == 3) << "hazard " << k;
      EXPECT_EQ(ProbeCell(game, game.HazardCol[k], game.HazardRow[k]), CellSolid);
    }
  }
}

// With sound off the exit keeps its pace, in silence.
TEST_F(ExitTest, TheTunePlaysInTheBackgroundFromTheStart) {
  Machine reference;
  PlayTune(reference, "o0 X", {"MBL5CDEFGAB"});
  const std::vector<ToneSegment> expected(reference.speaker.timeline.begin(),
                                          reference.speaker.timeline.end());
  ASSERT_EQ(expected.size(), 14u) << "seven notes, each with its rest";

  for (int16_t soundOff : {0, 1}) {
    SCOPED_TRACE(soundOff ? "sound off" : "sound on");
    Stamp(Filled('.'));
    game.SoundOff = soundOff;
    ShowTheExit();
    EXPECT_EQ(CyclesSinceShow(), 20 * CyclesPerTick) << "the blinking does not wait for the tune";
    EXPECT_EQ(Count(Board(), 'E'), 1);
    const std::vector<ToneSegment> tune = TuneSinceShow();
    if (soundOff) {
      EXPECT_TRUE(tune.empty());
      continue;
    }
    ASSERT_EQ(tune.size(), expected.size());
    for (size_t i = 0; i < tune.size(); ++i) {
      EXPECT_EQ(tune[i].freqHz, expected[i].freqHz) << "note " << i;
      EXPECT_EQ(tune[i].startCycle - startCycle, expected[i].startCycle) << "note " << i;
      EXPECT_EQ(tune[i].endCycle - startCycle, expected[i].endCycle) << "note " << i;
    }
    EXPECT_TRUE(pc.speaker.background);
  }
}

// With no Cell free there is nowhere for the exit: nothing happens and the loop is told to ask
// again, which it does on every pass until a Cell is cleared.
TEST_F(ExitTest, WithNoEmptyCellNothingHappensUntilOneIsFree) {
  Rows full = Filled('B');
  Put(full, 6, 6, 'M');
  Put(full, 2, 2, 'F');
  Put(full, 19, 2, 'F');
  Put(full, 2, 11, 'F');
  Put(full, 19, 11, 'F');
  Stamp(full);
  for (int pass = 0; pass < 3; ++pass) {
    ShowTheExit();
    EXPECT_EQ(game.ExitShown, 0);
    EXPECT_EQ(Show(Board()), Show(AsProbed(full)));
    EXPECT_TRUE(TuneSinceShow().empty());
    EXPECT_EQ(CyclesSinceShow(), 0u);
    for (int k = 1; k <= 4; ++k) EXPECT_FALSE(HazardIdle(game, k)) << "hazard " << k;
  }

  EraseCell(game, 14, 8);
  ShowTheExit();
  EXPECT_EQ(game.ExitShown, 1);
  EXPECT_EQ(ProbeCell(game, 14, 8), CellExit);
  EXPECT_EQ(TuneSinceShow().size(), 14u);
  for (int k = 1; k <= 4; ++k) EXPECT_TRUE(HazardIdle(game, k)) << "hazard " << k;
}

}  // namespace
