/*
 * Checks what LoseMan does to the screen, speaker, keyboard, clock and counters, and where it puts
 * the man afterwards. A test stamps a board, sets Men and MenLost, notes the state to compare
 * with, runs LoseMan and reads the results back from game and pc, which the fixture shares with
 * its helpers. The notes must be taken before the call, because the loss blanks the man's Cell and
 * can move him. The last two tests repeat the loss on boards that narrow the choice of the new
 * Cell and judge the landing by the predicates of LoseManTest.
 */
#include "creatures/loseman.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/search.h"
#include "cell_checks.h"
#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/speaker.h"
#include "runtime/sound.h"
#include "runtime/timer.h"
#include "test_hosts.h"
#include "timed_tones.h"

namespace {

// Pixel row at which the men display is read; with game.MenX[k] as the column it gives slot k, k
// from 1 to 8.
constexpr int SlotY = 184;

// A board with two creatures, four hazards and a few pieces; the man is in the middle.
const std::vector<std::string> Busy = {
    "..G.......B.........",  //
    "..........B.....$...",  //
    ".H..................",  //
    "....1..........G....",  //
    ".................H..",  //
    ".........M..........",  //
    ".H......B...........",  //
    ".............2......",  //
    ".................H..",  //
    "......G.............",  //
    "..B.........E.......",  //
    "....................",  //
};

// Restates the placement rule as separate predicates, so that a test can drop one condition at a
// time.
class LoseManTest : public GameFixture {
 protected:
  // What the full rule asks of the man's new Cell, checked against the Board before the loss.
  static bool NearCreature(const Game& g, int col, int row) {
    // The comparisons are joined by or, so a creature bars whole bands, three columns and three
    // rows wide, across the board. Creature 1 of Busy at column 5, row 4 bars columns 4 to 6 and
    // rows 3 to 5: Cell 20,4 counts as near although it is fifteen columns away.
    return std::abs(col - g.Creature1Col) <= 1 || std::abs(col - g.Creature2Col) <= 1 ||
           std::abs(row - g.Creature1Row) <= 1 || std::abs(row - g.Creature2Row) <= 1;
  }
  static bool InHazardLine(const Game& g, int col, int row) {
    // Entries run from 1 to 4; entry 0 is padding. HazardsOn is not looked at here, so a caller
    // must ask for it first, or stale coordinates would bar Cells.
    for (int k = 1; k <= 4; ++k)
      if (col == g.HazardCol[k] || row == g.HazardRow[k]) return true;
    return false;
  }
  bool CellIsFree(const std::vector<std::string>& before, int col, int row, int oldCol,
                  int oldRow) {
    // Board strings count from 0 and Cells from 1. The man's old Cell still reads M in the earlier
    // Board, but the loss blanks it, so it is open to him again.
    return before[row - 1][col - 1] == '.' || (col == oldCol && row == oldRow);
  }
};

TEST_F(LoseManTest, FramesRunThreeTimesOnTheCellAndTheSlotAtTheirPace) {
  Stamp(Busy);
  game.Men = 6;
  game.MenLost = 2;
  const int oldCol = game.ManCol, oldRow = game.ManRow;
  WaitTicks(pc, 1);
  WatchHost<std::string> recorder;
  // Two men are already lost, so the third slot is the one this loss animates. The first letter is
  // the Cell, the second the slot.
  recorder.look = [&](const Machine&) {
    return std::string{Shows(game, oldCol, oldRow), ShowsAt(game, game.MenX[3], SlotY)};
  };
  // Neighbouring waits with the same picture become one entry: the opening three ticks and the
  // first frame both show MM, hence the single entry of 6.
  recorder.mergeSame = true;
  pc.host = &recorder;
  LoseMan(game);
  pc.host = nullptr;

  // Cell and slot change together every three ticks (the man stands three more before the
  // first); the last frame stays through the two-second pause, 36 ticks, and the Cell is
  // blank only after it.
  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"MM", 6}, {"aa", 3}, {"bb", 3}, {"cc", 3}, {"MM", 3}, {"aa", 3},
      {"bb", 3}, {"cc", 3}, {"MM", 3}, {"aa", 3}, {"bb", 3}, {"cc", 36},
  };
  const auto& frames = recorder.waits;
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frames[i].picture, expected[i].first) << "frame " << i;
    EXPECT_EQ(frames[i].to - frames[i].from, expected[i].second * CyclesPerTick) << "frame " << i;
  }
  EXPECT_EQ(ShowsAt(game, game.MenX[3], SlotY), 'c');
  EXPECT_EQ(ProbeCell(game, oldCol, oldRow), CellEmpty);
}

// Runs the same loss with sound on and off. Silence must cost the same 72 ticks, so the pace may
// not depend on the tones.
TEST_F(LoseManTest, TwelveShortTonesAndThreeLongOnesOrNoneWithTheSamePace) {
  struct Case {
    int16_t soundOff;
  } cases[] = {{0}, {1}};
  for (const Case& c : cases) {
    Stamp(Busy);
    game.Men = 4;
    game.MenLost = 0;
    game.SoundOff = c.soundOff;
    WaitTicks(pc, 1);
    const size_t mark = ToneMark();
    const uint64_t start = pc.clock.now;
    LoseMan(game);
    // Twelve frames of three ticks and the two-second pause; the search costs nothing here.
    EXPECT_EQ(pc.clock.now - start, 72 * CyclesPerTick) << "SoundOff " << c.soundOff;

    const std::vector<Tone> tones = TimedTones(pc, mark);
    if (c.soundOff) {
      EXPECT_TRUE(tones.empty()) << tones.size() << " tones with sound off";
      continue;
    }
    // Every frame a short tone; every fourth frame a long one first. Each at its frame.
    struct Expected {
      // Counted from 1; frame n begins 3n ticks after the call.
      int frame;
      uint64_t units;
    };
    const std::vector<Expected> expected = {
        {1, 2}, {2, 2}, {3, 2}, {4, 7},  {4, 2},  {5, 2},  {6, 2},  {7, 2},
        {8, 7}, {8, 2}, {9, 2}, {10, 2}, {11, 2}, {12, 7}, {12, 2},
    };
    ASSERT_EQ(tones.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Tone& t = tones[i];
      EXPECT_EQ(t.freqHz, 100) << "tone " << i;
      EXPECT_EQ(t.units, expected[i].units) << "tone " << i;
      // Whole division drops the fraction of a tick. In frame 4 the long tone and the short one
      // after it both have to start within tick 12, not at the same cycle.
      EXPECT_EQ((t.startCycle - start) / CyclesPerTick, 3u * expected[i].frame) << "tone " << i;
    }
  }
}

TEST_F(LoseManTest, EachLossMarksTheNextSlotOfTheMenDisplay) {
  struct Case {
    int16_t menLost, men;
  } cases[] = {{0, 8}, {3, 5}, {6, 2}};
  for (const Case& c : cases) {
    // The frame is drawn anew for each case so that a slot marked by the case before does not
    // linger: in the second case slot 1 must read M again, although the first case left c there.
    DrawBoardFrame(game);
    Stamp(Busy);
    game.MenLost = c.menLost;
    game.Men = c.men;
    LoseMan(game);
    EXPECT_EQ(game.MenLost, c.menLost + 1) << "lost before " << c.menLost;
    EXPECT_EQ(game.Men, c.men - 1) << "lost before " << c.menLost;
    // With three lost before, slot 4 alone must read c. Slots 1 to 3 still read M, since MenLost
    // was set by hand without playing those losses.
    for (int k = 1; k <= 8; ++k)
      EXPECT_EQ(ShowsAt(game, game.MenX[k], SlotY), k == c.menLost + 1 ? 'c' : 'M')
          << "slot " << k << ", lost before " << c.menLost;
  }
}

TEST_F(LoseManTest, WithMenLeftTheLevelGoesOnWhereItWas) {
  Stamp(Busy);
  game.Men = 5;
  game.MenLost = 3;
  game.Score = 12345;
  game.GoldValue = 455;
  game.GoldCount = 7;
  const int oldCol = game.ManCol, oldRow = game.ManRow;
  // A key typed before the loss and one held down all through it.
  Type(0, 77);
  UseScript("at 0.5 press right\nat 60 release right\n");
  WaitTicks(pc, 5);
  const std::string clockBefore = ReadClock(pc);
  const std::vector<std::string> before = Board();

  LoseMan(game);

  EXPECT_EQ(ReadClock(pc), clockBefore);
  // Neither the key typed beforehand nor anything the held key put in may be left to steer the man
  // from his new Cell.
  EXPECT_TRUE(pc.keyboard.buffer.empty()) << pc.keyboard.buffer.size() << " keys left";
  EXPECT_EQ(game.Men, 4);
  EXPECT_EQ(game.MenLost, 4);
  EXPECT_EQ(game.EndReason, 0);
  EXPECT_EQ(game.Score, 12345);
  EXPECT_EQ(game.GoldValue, 455);
  EXPECT_EQ(game.GoldCount, 7);
  // Only the old and the new Cell of the man changed.
  std::vector<std::string> expected = before;
  // The order matters if the draw returns the old Cell: blanking first lets the M written next
  // stand.
  expected[oldRow - 1][oldCol - 1] = '.';
  expected[game.ManRow - 1][game.ManCol - 1] = 'M';
  EXPECT_EQ(Board(), expected);
  EXPECT_EQ(Shows(game, game.ManCol, game.ManRow), 'M');
}

TEST_F(LoseManTest, TheLastManLeavesABlankCellAndTheClockRunning) {
  Stamp(Busy);
  game.Men = 1;
  game.MenLost = 7;
  game.Score = 900;
  const int oldCol = game.ManCol, oldRow = game.ManRow;
  // 72 ticks at about 18.2 a second last 3.96 seconds, which is expected to read as 4 on this
  // clock.
  const std::string clockBefore = ReadClock(pc);
  std::vector<std::string> expected = Board();
  expected[oldRow - 1][oldCol - 1] = '.';

  LoseMan(game);

  EXPECT_EQ(game.Men, 0);
  EXPECT_EQ(game.MenLost, 8);
  EXPECT_EQ(game.EndReason, 2);
  EXPECT_EQ(game.Score, 900);
  // No new Cell is looked for, so the coordinates stay on the blanked one and no longer mean that
  // a man is drawn there.
  EXPECT_EQ(game.ManCol, oldCol);
  EXPECT_EQ(game.ManRow, oldRow);
  EXPECT_EQ(Board(), expected);  // no man anywhere
  EXPECT_EQ(ShowsAt(game, game.MenX[8], SlotY), 'c');
  // 72 ticks of animation and pause, not set back.
  EXPECT_EQ(ClockSeconds(ReadClock(pc)) - ClockSeconds(clockBefore), 4);
}

TEST_F(LoseManTest, TheNewCellKeepsClearOfCreaturesAndHazardLinesWhateverTheSeed) {
  // Stamp marks the creatures it does not draw as gone; these move them to where they were last.
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    // Runs after the stamping, which sets the creature and hazard coordinates itself and would
    // overwrite these.
    void (*adjust)(Game&);
  } cases[] = {
      {"two creatures and four hazards on the board", Busy, [](Game&) {}},
      {"gone creatures still keep him away",
       {
           "....................",
           ".H..................",
           "....................",
           "..........H.........",
           "....................",
           "....M...............",
           "....................",
           "..............H.....",
           "....................",
           "......H.............",
           "....................",
           "....................",
       },
       [](Game& g) {
         // Neither creature is drawn, so the coordinates alone must keep him away: columns 7 to 9
         // and 16 to 18, rows 2 to 4 and 10 to 12 are barred.
         g.Creature1Col = 8, g.Creature1Row = 3, g.Creature2Col = 17, g.Creature2Row = 11;
       }},
      // Every creature-clear empty Cell lies in a stale hazard's row, and the Cells off it are
      // next to a creature: with hazards off the row is taken all the same.
      {"hazards off: their old Cells do not count",
       {
           "BBBBBBBBBBBBBBBBBBBB",
           "....................",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           ".........M..........",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
       },
       [](Game& g) {
         // The bands cover columns 1 to 3 and rows 1 to 3 and 10 to 12, so all of row 2 is barred.
         // That leaves columns 4 to 20 of row 6, seventeen Cells, enough for the eight different
         // landings asked for below.
         g.Creature1Col = 2, g.Creature1Row = 2, g.Creature2Col = 2, g.Creature2Row = 11;
         g.HazardsOn = 0;
         // The four stale hazards share row 6. Counting them would leave no Cell that meets the
         // full rule.
         g.HazardCol = {0, 15, 15, 15, 15};
         g.HazardRow = {0, 6, 6, 6, 6};
       }},
  };
  for (const Case& c : cases) {
    std::set<std::pair<int, int>> picks;
    for (int seed = 0; seed < 40; ++seed) {
      StampFresh(c.rows);
      c.adjust(game);
      game.Men = 5;
      game.MenLost = 0;
      // The number seeds nothing directly; it sets a wait of 0 to 6 ticks so that the losses begin
      // at different moments.
      WaitTicks(pc, seed % 7);
      const int oldCol = game.ManCol, oldRow = game.ManRow;
      const std::vector<std::string> before = Board();

      LoseMan(game);

      const int col = game.ManCol, row = game.ManRow;
      const std::string where = std::string(c.name) + ", seed " + std::to_string(seed) + ": " +
                                std::to_string(col) + "," + std::to_string(row);
      ASSERT_TRUE(col >= 1 && col <= BoardColumns && row >= 1 && row <= BoardRows) << where;
      EXPECT_TRUE(CellIsFree(before, col, row, oldCol, oldRow)) << where;
      EXPECT_FALSE(NearCreature(game, col, row)) << where;
      if (game.HazardsOn) {
        EXPECT_FALSE(InHazardLine(game, col, row)) << where;
      }
      EXPECT_EQ(ProbeCell(game, col, row), CellMan) << where;
      picks.insert({col, row});
    }
    // The Cell is drawn at random, not taken in some fixed order.
    EXPECT_GE(picks.size(), 8u) << c.name;
  }
}

TEST_F(LoseManTest, ABoardWithNoSafeCellStillGetsTheManBack) {
  // The level of the rule the new Cell must meet: 1 the full rule, 2 clear of hazard lines
  // only, 3 any empty Cell. No Cell of the Board meets a stricter level.
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    void (*adjust)(Game&);
    int level;
  } cases[] = {
      {"every Cell taken but the man's own, next to a creature",
       {
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBMBBBBBBBBBB",
           "BBBBBBBBBB1BBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
       },
       [](Game&) {},
       2},
      {"every Cell taken but the man's own, in a hazard's line",
       {
           "BBBBBBBBBHBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBMBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
       },
       [](Game& g) {
         // Both creatures stand diagonally next to the man's Cell 10,6, and the hazard at 10,1
         // shares its column. It is the one free Cell, so neither condition can be kept.
         g.Creature1Col = 11, g.Creature1Row = 7, g.Creature2Col = 11, g.Creature2Row = 7;
       },
       3},
      {"every empty Cell next to a creature, the man's own in a hazard's line",
       {
           "H........B........H.",
           "BBBBBBBBB.BBBBBBBBBB",
           "BBBBBBBBB.BBBBBBBBBB",
           "BBBBBBBBB.BBBBBBBBBB",
           "BBBBBBBBB.BBBBBBBBBB",
           ".........1........M.",
           "BBBBBBBBB.BBBBBBBBBB",
           "BBBBBBBBB.BBBBBBBBBB",
           "BBBBBBBBB.BBBBBBBBBB",
           "BBBBBBBBB.BBBBBBBBBB",
           "BBBBBBBBB.BBBBBBBBBB",
           "H........B........H.",
       },
       [](Game&) {},
       2},
      {"every empty Cell next to a creature and in a hazard's line",
       {
           "H...................",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "H.M......1..........",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
           "BBBBBBBBBBBBBBBBBBBB",
       },
       [](Game&) {},
       3},
  };
  for (const Case& c : cases) {
    for (int seed = 0; seed < 10; ++seed) {
      StampFresh(c.rows);
      c.adjust(game);
      game.Men = 3;
      game.MenLost = 2;
      WaitTicks(pc, seed);
      const int oldCol = game.ManCol, oldRow = game.ManRow;
      const std::vector<std::string> before = Board();
      const std::string clockBefore = ReadClock(pc);
      // Each level drops a condition: level 1 tests creatures and hazard lines, level 2 skips the
      // creatures, level 3 asks for a free Cell and nothing else. It reads the Board from before
      // the loss, so the same test serves before and after it.
      const auto meets = [&](int level, int col, int row) {
        if (!CellIsFree(before, col, row, oldCol, oldRow)) return false;
        if (level <= 1 && NearCreature(game, col, row)) return false;
        return level >= 3 || !game.HazardsOn || !InHazardLine(game, col, row);
      };
      // Proves the table entry first: for level 3 it tries levels 1 and 2 on every Cell. If a
      // board held a stricter Cell by mistake, the landing check below would say nothing about the
      // fallback.
      for (int row = 1; row <= BoardRows; ++row)
        for (int col = 1; col <= BoardColumns; ++col)
          for (int stricter = 1; stricter < c.level; ++stricter)
            ASSERT_FALSE(meets(stricter, col, row)) << c.name << ": the Board has a Cell of level "
                                                    << stricter << " at " << col << "," << row;
      const uint64_t start = pc.clock.now;

      LoseMan(game);

      const std::string where = std::string(c.name) + ", seed " + std::to_string(seed);
      // The loss itself and at most the search's second of draws before it gives up drawing.
      EXPECT_LE(pc.clock.now - start, (72 + SearchTicksBeforeScan + 1) * CyclesPerTick) << where;
      EXPECT_EQ(game.Men, 2) << where;
      EXPECT_EQ(game.EndReason, 0) << where;
      // The time set back includes the search, which may take ticks of its own on these boards.
      EXPECT_EQ(ReadClock(pc), clockBefore) << where;
      ASSERT_TRUE(game.ManCol >= 1 && game.ManCol <= BoardColumns && game.ManRow >= 1 &&
                  game.ManRow <= BoardRows)
          << where;
      EXPECT_TRUE(meets(c.level, game.ManCol, game.ManRow))
          << where << ": landed on " << game.ManCol << "," << game.ManRow;
      EXPECT_EQ(ProbeCell(game, game.ManCol, game.ManRow), CellMan) << where;
    }
  }
}

}  // namespace
