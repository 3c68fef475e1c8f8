#include "creatures/creatures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cell_checks.h"
#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "runtime/random.h"
#include "runtime/timer.h"
#include "test_hosts.h"
#include "timed_tones.h"

namespace {

constexpr int Up = 1, Down = 2, Right = 3, Left = 4;
constexpr int OffsetCol[] = {0, 0, 0, 1, -1};
constexpr int OffsetRow[] = {0, -1, 1, 0, 0};
const char* const DirName[] = {"?", "up", "down", "right", "left"};

// How often a step carries a creature that lands boxed in again before it gives up.
constexpr int RespawnsPerStep = 4;

// An open Board with the man in the bottom right corner behind two blocks, so that no
// creature anywhere can see him.
Rows OpenBoard() {
  Rows rows = Filled('.');
  Put(rows, 20, 12, 'M');
  Put(rows, 19, 12, 'B');
  Put(rows, 20, 11, 'B');
  return rows;
}

class CreatureTest : public GameFixture {
 protected:
  struct Vars {
    int16_t *col, *row, *dir, *steps, *gone;
  };

  void SetUp() override {
    GameFixture::SetUp();
    pc.host = &watch;
  }

  Vars Of(int which) {
    if (which == 1)
      return {&game.Creature1Col, &game.Creature1Row, &game.Creature1Dir, &game.Creature1Steps,
              &game.Creature1Gone};
    return {&game.Creature2Col, &game.Creature2Row, &game.Creature2Dir, &game.Creature2Steps,
            &game.Creature2Gone};
  }

  void StepIt(int which) { which == 1 ? StepCreature1(game) : StepCreature2(game); }

  // The draws the coming step makes for its turn, taken without disturbing the generator.
  struct Turn {
    int draw5, draw4;
  };
  Turn PeekTurn() {
    const RandomGenerator saved = pc.random;
    Randomize(pc, ReadTimer(pc));
    Turn turn{};
    turn.draw5 = static_cast<int>(Random(pc) * 5.0f) + 1;
    turn.draw4 = static_cast<int>(Random(pc) * 4.0f) + 1;
    pc.random = saved;
    return turn;
  }

  // The side a blocked step that keeps its direction settles on: after the step's draw of
  // five, each try re-seeds and draws one of four until it names an open side.
  int PeekBlockedChoice(const std::set<int>& open) {
    const RandomGenerator saved = pc.random;
    Randomize(pc, ReadTimer(pc));
    Random(pc);
    int dir = 0;
    do {
      Randomize(pc, ReadTimer(pc));
      dir = static_cast<int>(Random(pc) * 4.0f) + 1;
    } while (!open.count(dir));
    pc.random = saved;
    return dir;
  }

  // On to the start of a tick at which the coming step keeps its direction.
  void NextSteadyTick() {
    watch.limit = UINT64_MAX;
    do WaitTicks(pc, 1);
    while (PeekTurn().draw5 == 5);
  }

  // Starts the watch: time, waits and tones are measured from here, and the step may take
  // `ticks` at most.
  void Mark(int ticks = 400) {
    watch.waits.clear();
    startCycle = pc.clock.now;
    toneMark = ToneMark();
    watch.limit = startCycle + static_cast<uint64_t>(ticks) * CyclesPerTick;
  }
  int64_t TicksSinceMark() const {
    return static_cast<int64_t>(pc.clock.now - startCycle) / static_cast<int64_t>(CyclesPerTick);
  }
  uint64_t CyclesSinceMark() const { return pc.clock.now - startCycle; }

  std::vector<Tone> HeardSinceMark() const { return TimedTones(pc, toneMark); }
  // When a tone began, in ticks from the mark.
  int64_t TickOf(const Tone& t) const {
    return static_cast<int64_t>(t.startCycle - startCycle) / static_cast<int64_t>(CyclesPerTick);
  }

  // The open sides of a Cell as the creatures see them (edges closed).
  std::set<int> OpenSides(int col, int row) {
    std::set<int> open;
    for (int dir = Up; dir <= Left; ++dir) {
      const int c = col + OffsetCol[dir], r = row + OffsetRow[dir];
      if (c >= 1 && c <= BoardColumns && r >= 1 && r <= BoardRows &&
          ProbeCell(game, c, r) == CellEmpty)
        open.insert(dir);
    }
    return open;
  }

  // A Cell beyond the left or top edge probes at x 0 or y 0, grey outside the frame; made black
  // here, it would read as empty to a rule that did not stop at the edge. (Beyond the right and
  // bottom edges the tables give 0 as well.)
  void BlankSurround() {
    FillBox(pc, 0, 0, 639, RowY[1] - 2, 0);
    FillBox(pc, 0, 0, ColumnX[1] - 2, 199, 0);
  }

  // Lets time run as a machine without a host would, and stops a step that would never end.
  WatchHost<std::string> watch;
  uint64_t startCycle = 0;
  size_t toneMark = 0;
};

char CreatureChar(int which) { return which == 1 ? '1' : '2'; }

// --- Moving ---------------------------------------------------------------------------------

TEST_F(CreatureTest, MovesOneCellInItsDirectionAndAnyOtherValueMovesUp) {
  struct Case {
    int dir, toCol, toRow;
  } cases[] = {{Up, 8, 5}, {Down, 8, 7}, {Right, 9, 6}, {Left, 7, 6},
               {0, 8, 5},  {5, 8, 5},    {-2, 8, 5}};
  for (int16_t soundOff : {0, 1})
    for (int which : {1, 2}) {
      for (const Case& c : cases) {
        SCOPED_TRACE("creature " + std::to_string(which) + " dir " + std::to_string(c.dir) +
                     (soundOff ? ", sound off" : ""));
        game.SoundOff = soundOff;
        Rows start = OpenBoard();
        Put(start, 8, 6, CreatureChar(which));
        Stamp(start);
        const Vars v = Of(which);
        *v.dir = static_cast<int16_t>(c.dir);
        *v.steps = 0;
        game.CreatureMoveAgain = 0;
        NextSteadyTick();
        Mark();
        StepIt(which);

        Rows expected = AsProbed(start);
        Put(expected, 8, 6, '.');
        Put(expected, c.toCol, c.toRow, 'X');
        EXPECT_EQ(Show(Board()), Show(expected));
        EXPECT_EQ(*v.col, c.toCol);
        EXPECT_EQ(*v.row, c.toRow);
        EXPECT_EQ(*v.dir, c.dir) << "the direction is kept as it was";
        EXPECT_EQ(*v.steps, 1);
        EXPECT_EQ(game.CreatureMoveAgain, 0);
        const std::vector<Tone> heard = HeardSinceMark();
        if (soundOff) {
          EXPECT_TRUE(heard.empty()) << "a silent step";
          continue;
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].freqHz, 100);
        EXPECT_EQ(heard[0].units, 4u) << "0.2 tick";
      }
    }
}

TEST_F(CreatureTest, DropsABlockOnlyWhenItsCounterIsAboveTheThreshold) {
  struct Case {
    int which, dir, threshold;
  } cases[] = {
      {1, Up, 10},  {1, Down, 10},  {1, Right, 10}, {1, Left, 10}, {2, Up, 12},
      {2, Down, 8}, {2, Right, 13}, {2, Left, 10},  {2, 0, 12},  // moves up, so it counts as up
  };
  for (const Case& c : cases) {
    const int heading = c.dir == 0 ? Up : c.dir;
    for (int before : {c.threshold - 1, c.threshold}) {
      // The step counts itself first, so `before` + 1 is what is compared.
      const bool drop = before + 1 > c.threshold;
      SCOPED_TRACE("creature " + std::to_string(c.which) + " dir " + std::to_string(c.dir) +
                   " counter before the step " + std::to_string(before));
      Rows start = OpenBoard();
      Put(start, 8, 6, CreatureChar(c.which));
      Stamp(start);
      const Vars v = Of(c.which);
      *v.dir = static_cast<int16_t>(c.dir);
      *v.steps = static_cast<int16_t>(before);
      NextSteadyTick();
      StepIt(c.which);

      Rows expected = AsProbed(start);
      Put(expected, 8, 6, drop ? 'B' : '.');
      Put(expected, 8 + OffsetCol[heading], 6 + OffsetRow[heading], 'X');
      EXPECT_EQ(Show(Board()), Show(expected));
      EXPECT_EQ(*v.steps, drop ? 0 : before + 1);
    }
  }
}

TEST_F(CreatureTest, EveryStepCountsWhetherItMovesOrNotButAGoneCreatureDoesNothing) {
  struct Case {
    int which;
    bool gone;
    int before, after;
  } cases[] = {
      {1, false, 3, 4},   {2, false, 3, 4},
      {1, false, 20, 21}, {2, false, 20, 21},  // blocked: no block dropped however high the counter
      {1, true, 5, 5},    {2, true, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("creature " + std::to_string(c.which) + (c.gone ? " gone" : " blocked"));
    Rows start = OpenBoard();
    Put(start, 9, 6, 'B');  // right ahead of it
    if (!c.gone) Put(start, 8, 6, CreatureChar(c.which));
    Stamp(start);
    const Vars v = Of(c.which);
    *v.col = 8;
    *v.row = 6;
    *v.dir = Right;
    *v.steps = static_cast<int16_t>(c.before);
    game.CreatureMoveAgain = 0;
    NextSteadyTick();
    Mark();
    StepIt(c.which);
    EXPECT_EQ(Show(Board()), Show(AsProbed(start))) << "it does not move";
    EXPECT_EQ(*v.steps, c.after);
    EXPECT_EQ(*v.col, 8);
    EXPECT_EQ(*v.row, 6);
    EXPECT_EQ(*v.gone, c.gone ? 1 : 0);
    EXPECT_EQ(game.CreatureMoveAgain, c.gone ? 0 : 1);
    EXPECT_EQ(CyclesSinceMark(), 0u);
    EXPECT_TRUE(HeardSinceMark().empty());
  }
}

TEST_F(CreatureTest, OneStepInFiveTurnsByItsOwnDraw) {
  constexpr int Steps = 600;
  for (int which : {1, 2}) {
    int turns = 0, turnsToANewDirection = 0;
    for (int i = 0; i < Steps; ++i) {
      Rows start = OpenBoard();
      Put(start, 8, 6, CreatureChar(which));
      Stamp(start);
      const Vars v = Of(which);
      const int before = i % 4 + 1;
      *v.dir = static_cast<int16_t>(before);
      *v.steps = 0;
      WaitTicks(pc, 1);
      const Turn turn = PeekTurn();
      const bool turned = turn.draw5 == 5;
      const int expected = turned ? turn.draw4 : before;
      StepIt(which);
      ASSERT_EQ(*v.dir, expected) << "creature " << which << " step " << i << " draw of five "
                                  << turn.draw5 << " then draw of four " << turn.draw4;
      ASSERT_EQ(*v.col, 8 + OffsetCol[expected]) << "it sets off the new way at once";
      ASSERT_EQ(*v.row, 6 + OffsetRow[expected]);
      turns += turned;
      turnsToANewDirection += turned && expected != before;
    }
    // One in five, give or take four standard deviations.
    EXPECT_GE(turns, 80) << "creature " << which;
    EXPECT_LE(turns, 160) << "creature " << which;
    EXPECT_GT(turnsToANewDirection, 0);
    EXPECT_LT(turnsToANewDirection, turns) << "a turn may keep the old direction";
  }
}

// --- Blocked ---------------------------------------------------------------------------------

struct BlockedCase {
  const char* name;
  int col, row;
  std::vector<std::pair<int, int>> blocks;
  int heading;
  std::set<int> open;
};

const std::vector<BlockedCase>& BlockedCases() {
  static const std::vector<BlockedCase> cases = {
      {"only down open", 8, 6, {{8, 5}, {9, 6}, {7, 6}}, Up, {Down}},
      {"only up open", 8, 6, {{8, 7}, {9, 6}, {7, 6}}, Down, {Up}},
      {"only left open", 8, 6, {{8, 5}, {8, 7}, {9, 6}}, Right, {Left}},
      {"only right open", 8, 6, {{8, 5}, {8, 7}, {7, 6}}, Left, {Right}},
      {"up and left open", 8, 6, {{8, 7}, {9, 6}}, Right, {Up, Left}},
      {"unknown direction blocked as up", 8, 6, {{8, 5}, {9, 6}}, 0, {Down, Left}},
      {"top left corner, facing the edge", 1, 1, {{2, 1}}, Left, {Down}},
      {"top left corner, facing up", 1, 1, {{1, 2}}, Up, {Right}},
      {"top right corner", 20, 1, {{19, 1}}, Right, {Down}},
      {"bottom left corner", 1, 12, {{2, 12}}, Down, {Up}},
      {"bottom edge", 8, 12, {{7, 12}, {9, 12}}, Down, {Up}},
  };
  return cases;
}

TEST_F(CreatureTest, ABlockedCreatureStaysAndFacesAnOpenSideForItsNextStep) {
  for (int which : {1, 2}) {
    for (const BlockedCase& c : BlockedCases()) {
      SCOPED_TRACE("creature " + std::to_string(which) + ": " + c.name);
      std::set<int> chosen;
      for (int tick = 0; tick < 40; ++tick) {
        Rows start = OpenBoard();
        for (auto [col, row] : c.blocks) Put(start, col, row, 'B');
        Put(start, c.col, c.row, CreatureChar(which));
        Stamp(start);
        if (tick % 2 == 1) BlankSurround();
        const Vars v = Of(which);
        *v.dir = static_cast<int16_t>(c.heading);
        *v.steps = 0;
        game.CreatureMoveAgain = 0;
        NextSteadyTick();
        const int predicted = PeekBlockedChoice(c.open);
        Mark();
        StepIt(which);
        ASSERT_EQ(Show(Board()), Show(AsProbed(start))) << "tick " << tick;
        ASSERT_EQ(*v.col, c.col);
        ASSERT_EQ(*v.row, c.row);
        ASSERT_EQ(game.CreatureMoveAgain, 1);
        ASSERT_EQ(*v.dir, predicted) << "tick " << tick;
        ASSERT_EQ(CyclesSinceMark(), 0u) << "the search takes no time";
        chosen.insert(*v.dir);

        // And at its next step it goes that way.
        const int facing = *v.dir;
        NextSteadyTick();
        StepIt(which);
        ASSERT_EQ(*v.col, c.col + OffsetCol[facing]);
        ASSERT_EQ(*v.row, c.row + OffsetRow[facing]);
      }
      EXPECT_EQ(chosen, c.open) << "every open side is drawn now and then";
    }
  }
}

// Inside one tick every re-seed gives the same seed, so the draws of the search go round one
// cycle of the generator; with a single open side it must still end, at every tick.
TEST_F(CreatureTest, TheSearchForTheOneOpenSideEndsAtEveryTick) {
  for (const BlockedCase& c : BlockedCases()) {
    if (c.open.size() != 1) continue;
    SCOPED_TRACE(c.name);
    Rows start = OpenBoard();
    for (auto [col, row] : c.blocks) Put(start, col, row, 'B');
    Put(start, c.col, c.row, '1');
    Stamp(start);
    for (int tick = 0; tick < 400; ++tick) {
      game.Creature1Dir = static_cast<int16_t>(c.heading);
      NextSteadyTick();
      Mark();
      EXPECT_NO_THROW(StepCreature1(game));
      ASSERT_EQ(game.Creature1Dir, *c.open.begin()) << "tick " << tick;
      ASSERT_EQ(game.Creature1Col, c.col);
      ASSERT_EQ(game.Creature1Row, c.row);
    }
  }
}

TEST_F(CreatureTest, NeverEntersACellThatIsNotEmpty) {
  struct Kind {
    char piece;
    const char* name;
  } kinds[] = {{'G', "gold"},        {'$', "bonus"},         {'E', "exit"},          {'B', "block"},
               {'H', "idle hazard"}, {'F', "firing hazard"}, {'o', "other creature"}};
  for (int which : {1, 2}) {
    for (const Kind& kind : kinds) {
      for (int dir = Up; dir <= Left; ++dir) {
        SCOPED_TRACE("creature " + std::to_string(which) + " facing " + kind.name + " " +
                     DirName[dir]);
        const int col = 8 + OffsetCol[dir], row = 6 + OffsetRow[dir];
        Rows start = OpenBoard();
        if (kind.piece == 'o') {
          Put(start, col, row, CreatureChar(3 - which));
        } else {
          Put(start, col, row, kind.piece);
        }
        Put(start, 8, 6, CreatureChar(which));
        for (int tick = 0; tick < 5; ++tick) {
          Stamp(start);
          game.HazardsOn = 0;  // the hazard is only in the way here
          const Vars v = Of(which);
          *v.dir = static_cast<int16_t>(dir);
          *v.steps = 0;
          NextSteadyTick();
          StepIt(which);
          ASSERT_EQ(Show(Board()), Show(AsProbed(start))) << "tick " << tick;
          ASSERT_NE(*v.dir, dir);
          ASSERT_EQ(game.CreatureMoveAgain, 1);
        }
      }
    }
  }
}

// The man's Cell is a closed side like any other, but a creature beside him sees him first: its
// step opens with the danger check, so it shoots him away before it could be boxed in by him,
// carried off or killed, and it never steps onto him.
TEST_F(CreatureTest, BesideTheManItShootsHimFirstAndIsNeverTrappedAgainstHim) {
  for (int which : {1, 2}) {
    for (int gold : {0, 12}) {
      for (int dir = Up; dir <= Left; ++dir) {
        SCOPED_TRACE("creature " + std::to_string(which) + ", gold " + std::to_string(gold) +
                     ", the man " + DirName[dir]);
        Rows start = Filled('.');
        for (int side = Up; side <= Left; ++side)
          Put(start, 8 + OffsetCol[side], 6 + OffsetRow[side], side == dir ? 'M' : 'B');
        Put(start, 8, 6, CreatureChar(which));
        Stamp(start);
        const int manCol = game.ManCol, manRow = game.ManRow;
        game.GoldCount = static_cast<int16_t>(gold);
        game.Men = 8;
        const Vars v = Of(which);
        *v.dir = static_cast<int16_t>(dir);
        NextSteadyTick();
        Mark(1000);
        StepIt(which);
        EXPECT_EQ(game.Men, 7) << "shot";
        EXPECT_EQ(*v.gone, 0) << "not boxed in, so it cannot die";
        const std::pair<int, int> at{*v.col, *v.row};
        EXPECT_TRUE(at == std::make_pair(8, 6) || at == std::make_pair(manCol, manRow))
            << "not carried off: it stays or takes the man's old Cell, now at " << at.first << ","
            << at.second;
        EXPECT_EQ(ProbeCell(game, game.ManCol, game.ManRow), CellMan);
        EXPECT_NE(at, std::make_pair(static_cast<int>(game.ManCol), static_cast<int>(game.ManRow)));
      }
    }
  }
}

// The first creature's step checks for danger even when it is gone; the second's only when it
// is on the Board.
TEST_F(CreatureTest, TheStepsOpenWithTheDangerCheckInTheirOwnWay) {
  struct Case {
    const char* name;
    int stepper;
    bool firstOnBoard, secondOnBoard;
    int seer;  // the creature that has the man in its line
    bool shot;
  } cases[] = {
      {"first gone, second sees him", 1, false, true, 2, true},
      {"first on the Board, second sees him", 1, true, true, 2, true},
      {"second gone, first sees him", 2, true, false, 1, false},
      {"second on the Board, first sees him", 2, true, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The man at (15,10); the one that sees him stands in his column, the other well away.
    Rows start = Filled('.');
    Put(start, 15, 10, 'M');
    const int seerCol = 15, seerRow = 3, otherCol = 4, otherRow = 5;
    const bool firstSees = c.seer == 1;
    if (c.firstOnBoard)
      Put(start, firstSees ? seerCol : otherCol, firstSees ? seerRow : otherRow, '1');
    if (c.secondOnBoard)
      Put(start, firstSees ? otherCol : seerCol, firstSees ? otherRow : seerRow, '2');
    Stamp(start);
    game.Men = 8;
    game.Creature1Dir = game.Creature2Dir = Left;  // away from the man's lines
    NextSteadyTick();
    Mark(1000);
    StepIt(c.stepper);
    EXPECT_EQ(game.Men, c.shot ? 7 : 8);
    if (!c.shot) {
      EXPECT_EQ(Show(Board()), Show(AsProbed(start))) << "a gone creature's step does nothing";
      EXPECT_EQ(CyclesSinceMark(), 0u);
    }
  }
}

// Only the first creature's step toggles the hazards, on every call while the level has them,
// gone or not.
TEST_F(CreatureTest, OnlyTheFirstCreaturesStepTogglesTheHazards) {
  struct Case {
    const char* name;
    int stepper;
    bool onBoard, hazardsOn, toggles;
  } cases[] = {
      {"first creature", 1, true, true, true},
      {"first creature gone", 1, false, true, true},
      {"hazards off", 1, true, false, false},
      {"second creature", 2, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows start = OpenBoard();
    Put(start, 3, 3, 'F');
    Put(start, 6, 9, 'F');
    Put(start, 12, 2, 'F');
    Put(start, 16, 7, 'F');
    if (c.onBoard) Put(start, 8, 5, CreatureChar(c.stepper));
    Stamp(start);
    game.HazardsOn = c.hazardsOn ? 1 : 0;
    const Vars v = Of(c.stepper);
    *v.dir = Down;
    // How often each hazard was seen idle and firing after a step.
    std::array<int, Hazards + 1> idle{}, firing{};
    for (int step = 0; step < 30; ++step) {
      WaitTicks(pc, 1);
      StepIt(c.stepper);
      for (int k = 1; k <= Hazards; ++k) ++(HazardIdle(game, k) ? idle : firing)[k];
    }
    for (int k = 1; k <= Hazards; ++k) {
      if (c.toggles) {
        EXPECT_GT(idle[k], 0) << "hazard " << k << " never turned idle";
        EXPECT_GT(firing[k], 0) << "hazard " << k << " never turned firing again";
      } else {
        EXPECT_EQ(idle[k], 0) << "hazard " << k << " was toggled";
      }
    }
  }
}

// The check after a move catches the man the creature has just stepped into line with, before
// the step's tone.
TEST_F(CreatureTest, AMoveIntoTheMansLineShootsHimInTheSameStep) {
  for (int which : {1, 2}) {
    SCOPED_TRACE("creature " + std::to_string(which));
    Rows start = Filled('.');
    Put(start, 9, 10, 'M');
    Put(start, 8, 6, CreatureChar(which));
    Stamp(start);
    game.Men = 8;
    const Vars v = Of(which);
    *v.dir = Right;
    NextSteadyTick();
    Mark(1000);
    StepIt(which);
    EXPECT_EQ(*v.col, 9);
    EXPECT_EQ(game.Men, 7);
    const std::vector<Tone> heard = HeardSinceMark();
    ASSERT_GT(heard.size(), 1u);
    EXPECT_EQ(heard.back().freqHz, 100);
    EXPECT_EQ(heard.back().units, 4u) << "the step's own tone comes last";
    EXPECT_GT(TickOf(heard.back()), 40) << "after the shot and the lost man";
  }
}

// Both creatures wander a crowded Board for a long while: nothing but empty Cells is entered,
// and nothing else on the Board changes.
TEST_F(CreatureTest, WanderingNeverTouchesAnyPiece) {
  const Rows start = {
      "..G.....B.....$.....",  //
      "....B......G........",  //
      ".E.......H....B..G..",  //
      "......$.....B.......",  //
      "..B.........1....G..",  //
      "........G.......B...",  //
      "...$.......B........",  //
      ".....B.....2....$...",  //
      "..G.......H.......B.",  //
      "........B.....G.....",  //
      "...B...............B",  //
      "......G....$.B....BM",  //
  };
  for (const std::string& line : start) ASSERT_EQ(line.size(), 20u) << line;
  Stamp(start);
  game.HazardsOn = 0;
  game.Creature1Dir = Right;
  game.Creature2Dir = Left;
  const Rows fixed = AsProbed(start);
  std::set<std::pair<int, int>> visited;
  for (int round = 0; round < 400; ++round) {
    game.Creature1Steps = game.Creature2Steps = 0;  // no blocks dropped in this test
    WaitTicks(pc, 1);
    StepCreature1(game);
    game.CreatureMoveAgain = 0;
    StepCreature2(game);
    if (game.CreatureMoveAgain == 1) {
      game.CreatureMoveAgain = 0;
      StepCreature2(game);
    }
    const Rows now = Board();
    for (int row = 1; row <= BoardRows; ++row) {
      for (int col = 1; col <= BoardColumns; ++col) {
        const bool creature = (col == game.Creature1Col && row == game.Creature1Row) ||
                              (col == game.Creature2Col && row == game.Creature2Row);
        const char placed = At(start, col, row);
        char expected = At(fixed, col, row);
        if (placed == '1' || placed == '2') expected = '.';  // where they started
        if (creature) expected = 'X';
        ASSERT_EQ(At(now, col, row), expected)
            << "round " << round << " at " << col << "," << row << "\n"
            << Show(now);
      }
    }
    visited.insert({game.Creature1Col, game.Creature1Row});
    visited.insert({game.Creature2Col, game.Creature2Row});
  }
  EXPECT_GT(visited.size(), 40u) << "they did wander";
}

// --- Trapped ---------------------------------------------------------------------------------

struct Box {
  const char* name;
  int col, row;
  std::vector<std::pair<int, int>> closers;  // drawn as blocks unless named below
  std::vector<std::pair<std::pair<int, int>, char>> others;
};

const std::vector<Box>& Boxes() {
  static const std::vector<Box> boxes = {
      {"blocks all round", 8, 6, {{8, 5}, {8, 7}, {9, 6}, {7, 6}}, {}},
      {"gold, bonus, exit and hazard",
       8,
       6,
       {},
       {{{8, 5}, 'G'}, {{8, 7}, '$'}, {{9, 6}, 'E'}, {{7, 6}, 'H'}}},
      {"the other creature", 8, 6, {{8, 5}, {8, 7}, {7, 6}}, {{{9, 6}, 'o'}}},
      {"top left corner", 1, 1, {{2, 1}, {1, 2}}, {}},
      {"top right corner", 20, 1, {{19, 1}, {20, 2}}, {}},
      {"bottom left corner", 1, 12, {{2, 12}, {1, 11}}, {}},
      {"left edge", 1, 6, {{1, 5}, {1, 7}, {2, 6}}, {}},
  };
  return boxes;
}

Rows BoxBoard(const Box& box, int which) {
  Rows rows = OpenBoard();
  for (auto [col, row] : box.closers) Put(rows, col, row, 'B');
  for (auto [at, piece] : box.others)
    Put(rows, at.first, at.second, piece == 'o' ? CreatureChar(3 - which) : piece);
  Put(rows, box.col, box.row, CreatureChar(which));
  return rows;
}

TEST_F(CreatureTest, TrappedBeforeTheLastGoldItIsCarriedOffOutOfTheMansLines) {
  for (int which : {1, 2}) {
    for (const Box& box : Boxes()) {
      for (int gold : {0, 11}) {
        for (int tick = 0; tick < 3; ++tick) {
          SCOPED_TRACE("creature " + std::to_string(which) + ", " + box.name + ", gold " +
                       std::to_string(gold) + ", try " + std::to_string(tick));
          const Rows start = BoxBoard(box, which);
          Stamp(start);
          BlankSurround();
          game.HazardsOn = 0;
          game.GoldCount = static_cast<int16_t>(gold);
          const Vars v = Of(which);
          *v.dir = Right;
          *v.steps = 7;
          game.CreatureMoveAgain = 0;
          NextSteadyTick();

          // During the wait: the old Cell is blank, the creature keeps its direction and
          // counter, and a key comes in that the carry throws away.
          watch.look = [&](const Machine&) {
            return std::string(ProbeCell(game, box.col, box.row) == CellEmpty ? "blank" : "shown") +
                   " dir " + std::to_string(*v.dir) + " steps " + std::to_string(*v.steps);
          };
          Mark();
          watch.keys.push_back({startCycle + 2 * CyclesPerTick, Key{'a', 30}});
          StepIt(which);
          watch.look = nullptr;

          EXPECT_EQ(TicksSinceMark(), 5);
          ASSERT_EQ(watch.waits.size(), 2u) << "one wait of five ticks, parted by the key";
          EXPECT_EQ(watch.waits[1].to - watch.waits[0].from, 5 * CyclesPerTick);
          for (const auto& w : watch.waits) EXPECT_EQ(w.picture, "blank dir 3 steps 8");
          EXPECT_TRUE(pc.keyboard.buffer.empty()) << "keys typed meanwhile are flushed";
          const int col = *v.col, row = *v.row;
          EXPECT_NE(col, game.ManCol);
          EXPECT_NE(row, game.ManRow);
          EXPECT_EQ(At(start, col, row), '.') << "lands on a Cell that was empty";
          Rows expected = AsProbed(start);
          Put(expected, box.col, box.row, '.');
          Put(expected, col, row, 'X');
          EXPECT_EQ(Show(Board()), Show(expected));
          EXPECT_EQ(*v.steps, 8) << "the counter is kept";
          EXPECT_EQ(*v.gone, 0);
          EXPECT_EQ(game.CreatureMoveAgain, 1);
          EXPECT_TRUE(OpenSides(col, row).count(*v.dir)) << "faces an open side of its new Cell";
          EXPECT_TRUE(HeardSinceMark().empty());
        }
      }
    }
  }
}

// Most empty Cells lie in the man's row and column; only three do not.
TEST_F(CreatureTest, TheCarryNeverLandsInTheMansRowOrColumn) {
  Rows start = Filled('B');
  for (int col = 1; col <= BoardColumns; ++col) Put(start, col, 6, '.');
  for (int row = 1; row <= BoardRows; ++row) Put(start, 10, row, '.');
  Put(start, 10, 6, 'M');
  Put(start, 9, 6, 'B');
  Put(start, 11, 6, 'B');
  Put(start, 10, 5, 'B');
  Put(start, 10, 7, 'B');
  Put(start, 1, 6, '1');
  Put(start, 2, 6, 'B');
  const std::set<std::pair<int, int>> allowed = {{9, 2}, {11, 9}, {4, 7}};
  for (auto [col, row] : allowed) Put(start, col, row, '.');
  std::set<std::pair<int, int>> landed;
  for (int tick = 0; tick < 60; ++tick) {
    Stamp(start);
    game.Creature1Dir = Up;
    NextSteadyTick();
    Mark();
    StepCreature1(game);
    const std::pair<int, int> at{game.Creature1Col, game.Creature1Row};
    ASSERT_TRUE(allowed.count(at)) << "landed on " << at.first << "," << at.second;
    landed.insert(at);
  }
  EXPECT_EQ(landed, allowed);
}

TEST_F(CreatureTest, TrappedWithAllTheGoldItBlinksAndIsGoneForGood) {
  // With sound off it is silent, and keeps its pace.
  for (int16_t soundOff : {0, 1})
    for (int which : {1, 2}) {
      for (const Box& box : Boxes()) {
        SCOPED_TRACE("creature " + std::to_string(which) + ", " + box.name +
                     (soundOff ? ", sound off" : ""));
        game.SoundOff = soundOff;
        const Rows start = BoxBoard(box, which);
        Stamp(start);
        BlankSurround();
        game.HazardsOn = 0;
        game.GoldCount = 12;
        const Vars v = Of(which);
        *v.dir = Down;
        *v.steps = 3;
        game.CreatureMoveAgain = 0;
        NextSteadyTick();

        // The creature's Cell at each wait: X showing, . blank.
        watch.look = [&](const Machine&) {
          return std::string(1, ProbeCell(game, box.col, box.row) == CellSolid ? 'X' : '.');
        };
        Mark();
        StepIt(which);
        watch.look = nullptr;
        std::string seen;
        for (const auto& w : watch.waits) seen += w.picture;

        EXPECT_EQ(seen, "..X.X.X.X.") << "vanishes, then blinks four times";
        EXPECT_EQ(TicksSinceMark(), 20);
        Rows expected = AsProbed(start);
        Put(expected, box.col, box.row, '.');
        EXPECT_EQ(Show(Board()), Show(expected));
        EXPECT_EQ(*v.gone, 1);
        EXPECT_EQ(*v.col, box.col) << "its last Cell is kept";
        EXPECT_EQ(*v.row, box.row);
        EXPECT_EQ(game.CreatureMoveAgain, 0);

        // The first creature's tone follows its first wait, the second's its second.
        const int64_t firstAt = which == 1 ? 2 : 4;
        const std::vector<Tone> heard = HeardSinceMark();
        if (soundOff) {
          EXPECT_TRUE(heard.empty()) << "a silent death";
          continue;
        }
        ASSERT_EQ(heard.size(), 5u);
        for (int k = 0; k < 5; ++k) {
          EXPECT_EQ(heard[k].freqHz, 100);
          EXPECT_EQ(heard[k].units, 2u) << "0.1 tick";
          EXPECT_EQ(TickOf(heard[k]), firstAt + 4 * k) << "tone " << k;
        }

        // Gone: later steps leave the Board, the clock and the speaker alone.
        const Rows after = Board();
        for (int again = 0; again < 5; ++again) {
          Mark();
          StepIt(which);
          EXPECT_EQ(Board(), after);
          EXPECT_EQ(CyclesSinceMark(), 0u);
          EXPECT_TRUE(HeardSinceMark().empty());
          EXPECT_EQ(*v.steps, 4) << "the dying step was the last one counted";
        }
      }
    }
}

// --- Boards too full to carry a creature off --------------------------------------------------

TEST_F(CreatureTest, WithNowhereToCarryItTheCreatureStaysOnItsCell) {
  struct Case {
    const char* name;
    bool manRowOpen;  // empty Cells in the man's row, none elsewhere
    int col, row;
  } cases[] = {{"a full Board, the creature in the man's row", false, 1, 12},
               {"empty Cells only in the man's row, the creature in his column", true, 20, 1}};
  for (int which : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("creature " + std::to_string(which) + ": " + c.name);
      Rows start = Filled('B');
      if (c.manRowOpen)
        for (int col = 1; col <= 18; ++col) Put(start, col, 12, '.');
      Put(start, 20, 12, 'M');
      Put(start, c.col, c.row, CreatureChar(which));
      Stamp(start);
      const Vars v = Of(which);
      *v.dir = Left;
      *v.steps = 2;
      game.CreatureMoveAgain = 0;
      NextSteadyTick();
      Type('a', 30);
      Mark();
      EXPECT_NO_THROW(StepIt(which));
      EXPECT_EQ(Show(Board()), Show(AsProbed(start))) << "drawn again where it was";
      EXPECT_EQ(*v.col, c.col);
      EXPECT_EQ(*v.row, c.row);
      EXPECT_EQ(*v.dir, Left);
      EXPECT_EQ(*v.steps, 3);
      EXPECT_EQ(game.CreatureMoveAgain, 0) << "the step ends there";
      EXPECT_EQ(TicksSinceMark(), 5);
      EXPECT_TRUE(pc.keyboard.buffer.empty());
    }
  }
}

// Its own Cell, blank while it is carried, is the only one outside the man's lines: every
// carry lands it boxed in again where it was.
TEST_F(CreatureTest, CarriedBackIntoItsOwnBoxItGivesUpAfterAFewTries) {
  for (int which : {1, 2}) {
    SCOPED_TRACE("creature " + std::to_string(which));
    Rows start = Filled('B');
    Put(start, 20, 12, 'M');
    Put(start, 1, 1, CreatureChar(which));
    Stamp(start);
    const Vars v = Of(which);
    *v.dir = Up;
    NextSteadyTick();
    Mark(1000);
    EXPECT_NO_THROW(StepIt(which));
    int carries = 0;
    for (const auto& w : watch.waits) carries += w.to - w.from == 5 * CyclesPerTick;
    EXPECT_EQ(carries, RespawnsPerStep);
    EXPECT_EQ(Show(Board()), Show(AsProbed(start)));
    EXPECT_EQ(*v.col, 1);
    EXPECT_EQ(*v.row, 1);
  }
}

// The man stands in the row of an idle hazard; a second passes between steps, so that every
// toggle draws from a fresh seed. A toggle that makes it fire must shoot in that very step.
TEST_F(CreatureTest, TheHazardsAreToggledBeforeTheStepsDangerCheck) {
  StampFresh({"H...................", "....................", "....................",
              "....................", ".............M.....H", "....................",
              "....................", "....................", "....................",
              "H...................", "....................", "..H................."});
  game.Men = 8;
  const auto idle = [&] { return ReadPixel(pc, ColumnX[20] + 1, RowY[5]) == 14; };
  bool shot = false;
  for (int step = 1; step <= 60 && !shot; ++step) {
    WaitTicks(pc, 18);
    const int before = game.Men;
    StepCreature1(game);
    shot = game.Men < before;
    if (!shot) {
      EXPECT_TRUE(idle()) << "step " << step << " left the hazard firing at the man unshot";
    }
  }
  EXPECT_TRUE(shot) << "the hazard never turned to firing";
}

}  // namespace
