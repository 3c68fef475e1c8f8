#include "shell/mainloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/status.h"
#include "game_fixture.h"
#include "host/session/script.h"
#include "pc/clock.h"
#include "pc/stop.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "screen_checks.h"
#include "shell/elapsed.h"
#include "timed_tones.h"

namespace {

constexpr uint64_t Second = PitHz;
constexpr uint64_t Ticks(uint64_t n) { return n * CyclesPerTick; }
constexpr uint8_t ScanLeft = 75, ScanRight = 77;

// A script's stamp in cycles, rounded as the script reads it.
uint64_t StampOf(const std::string& seconds) {
  uint64_t cycles = 0;
  EXPECT_TRUE(ParseSecondsToCycles(seconds, cycles)) << seconds;
  return cycles;
}

// Script keys, and a look at the machine every time the game waits.
class WatchingHost : public Host {
 public:
  WatchingHost(const std::string& script, std::function<void(Machine&)> watch)
      : inner_(script), watch_(std::move(watch)) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    watch_(m);
    return inner_.RunUntil(m, until);
  }

 private:
  ScriptHost inner_;
  std::function<void(Machine&)> watch_;
};

const std::vector<std::string> ManAlone = {
    "M...................", "....................", "....................", "....................",
    "....................", "....................", "....................", "....................",
    "....................", "....................", "....................", "...................."};

class MainLoop : public GameFixture {
 protected:
  // Each call starts emulated time again from 0, where the script's stamps count from, with
  // the GameClock as at program start.
  void Watch(const std::string& script, std::function<void(Machine&)> watch) {
    pc.clock = Clock{};
    pc.keyboard = Keyboard{};
    pc.speaker = Speaker{};
    host_ = std::make_unique<WatchingHost>(script, std::move(watch));
    pc.host = host_.get();
  }
  // Plays until the level ends, or until the script runs out.
  Stage Play() {
    try {
      return PlayLevel(game);
    } catch (const ProgramExit&) {
      return Stage::End;
    }
  }
  // Does the TIME field show `text`?
  bool TimeShows(const Machine& m, const std::string& text) {
    Machine scratch;
    GraphicsScreen(scratch);
    PrintAtPixel(scratch, "TIME " + text, 500, 1, 4, 7);
    for (int y = 1; y <= 8; ++y)
      for (int x = 500; x < 500 + 9 * 8; ++x)
        if (ReadPixel(m, x, y) != ReadPixel(scratch, x, y)) return false;
    return true;
  }

  std::unique_ptr<WatchingHost> host_;
};

TEST_F(MainLoop, TheTimeLimitEndsTheGameInThePassThatShowsThreeMinutes) {
  Stamp(ManAlone);
  game.Men = 8;
  uint64_t seen259 = 0;
  bool seen300 = false;
  Watch("at 1 key enter\nat 400 end\n", [&](Machine& m) {
    if (!seen259 && TimeShows(m, "2:59")) seen259 = m.clock.now;
    seen300 = seen300 || TimeShows(m, "3:00");
  });
  EXPECT_EQ(Play(), Stage::GameOver);
  EXPECT_EQ(game.EndReason, 1);
  EXPECT_TRUE(TimeShows(pc, "3:00"));
  EXPECT_FALSE(seen300) << "the game went on after showing 3:00";
  ASSERT_GT(seen259, 0u);
  EXPECT_EQ(ELAPSED(game.LevelStartClock, ReadClock(pc)), "00:03:00");
  EXPECT_LE(pc.clock.now - seen259, Second + CyclesPerTick);
}

TEST_F(MainLoop, TheGoldValueFallsByFifteenEveryThreeSecondsAndStopsAtZero) {
  Stamp(ManAlone);
  game.Men = 8;
  game.GoldValue = 50;
  struct Drop {
    double value;
    uint64_t at;
  };
  std::vector<Drop> drops;
  Watch("at 1 key enter\nat 25 end\n", [&](Machine& m) {
    if (drops.empty() || drops.back().value != game.GoldValue)
      drops.push_back({game.GoldValue, m.clock.now});
  });
  Play();
  std::vector<double> values;
  for (const Drop& d : drops) values.push_back(d.value);
  EXPECT_EQ(values, (std::vector<double>{50, 35, 20, 5, 0}));
  for (size_t i = 2; i < drops.size(); ++i) {
    const uint64_t apart = drops[i].at - drops[i - 1].at;
    EXPECT_NEAR(static_cast<double>(apart), 3.0 * Second, CyclesPerTick + 1) << i;
  }
}

TEST_F(MainLoop, AnArrowAtTheEdgeDoesNothingNotEvenTheDangerCheck) {
  struct Case {
    const char* key;
    int col, row;
  } cases[] = {{"up", 1, 1}, {"left", 1, 1}, {"down", 20, 12}, {"right", 20, 12}};
  for (const Case& c : cases) {
    std::vector<std::string> rows(12, "....................");
    rows[c.row - 1][c.col - 1] = 'M';
    // A firing hazard in line with the man: a danger check would shoot him.
    rows[c.row == 1 ? 11 : 0][c.col - 1] = 'F';
    Stamp(rows);
    game.Men = 8;
    const size_t mark = ToneMark();
    Watch(std::string("at 1 key enter\nat 1.3 key ") + c.key + "\nat 1.6 end\n", [](Machine&) {});
    Play();
    EXPECT_EQ(game.Men, 8) << c.key;
    EXPECT_EQ(game.ManCol, c.col) << c.key;
    EXPECT_EQ(game.ManRow, c.row) << c.key;
    EXPECT_EQ(Board()[c.row - 1][c.col - 1], 'M') << c.key;
    EXPECT_TRUE(TonesSince(mark).empty()) << c.key;
  }
}

TEST_F(MainLoop, NoMenLeftEndsTheGameAtTheFirstPass) {
  Stamp(ManAlone);
  game.Men = 0;
  game.GoldCount = 12;
  game.ExitReached = 1;  // the men test comes first
  Watch("at 1 key enter\nat 3 end\n", [](Machine&) {});
  EXPECT_EQ(Play(), Stage::GameOver);
  EXPECT_EQ(game.EndReason, 2);
}

TEST_F(MainLoop, ReachingTheExitSweepsAndBlanksTheBoard) {
  std::vector<std::string> rows = ManAlone;
  rows[0] = "ME.............G..B.";
  Stamp(rows);
  game.Men = 8;
  const size_t mark = ToneMark();
  Watch("at 1 key enter\nat 1.5 key right\nat 9 end\n", [](Machine&) {});
  EXPECT_EQ(Play(), Stage::LevelCompleted);
  EXPECT_EQ(game.ExitReached, 0);
  EXPECT_EQ(Board(), std::vector<std::string>(12, "...................."));
  std::vector<int> want = {100};  // the step onto the exit
  for (int f = 100; f <= 500; f += 5) want.push_back(f);
  EXPECT_EQ(TonesSince(mark), want);
}

TEST_F(MainLoop, TheExitIsShownOnceWhenTheGoldIsTakenAndTheCreaturesAreGone) {
  std::vector<std::string> rows = ManAlone;
  rows[0] = "MGGGGGGGGGGGG.......";
  rows[5] = "BBBBBBBBBBBBBBBBBBBB";
  Stamp(rows);
  game.Men = 8;
  std::string script = "at 1 key enter\n";
  for (int i = 0; i < 12; ++i) script += "at " + std::to_string(1.5 + 0.3 * i) + " key right\n";
  int exitsSeen = 0;
  Watch(script + "at 20 end\n", [&](Machine&) {
    int exits = 0;
    for (const std::string& line : Board())
      for (char c : line) exits += c == 'E';
    exitsSeen = std::max(exitsSeen, exits);
    if (game.GoldCount < 12) {
      EXPECT_EQ(exits, 0) << "before the twelfth piece";
    }
  });
  Play();
  EXPECT_EQ(game.GoldCount, 12);
  EXPECT_EQ(game.ExitShown, 1);
  EXPECT_EQ(exitsSeen, 1);
}

TEST_F(MainLoop, RemovingBlocksNeedsMoreThan2999Points) {
  struct Case {
    double score, after;
  } cases[] = {{2999, 2999}, {3000, 0}, {4500, 1500}};
  for (const Case& c : cases) {
    std::vector<std::string> rows = ManAlone;
    rows[3] = "..B.......B.........";
    Stamp(rows);
    game.Men = 8;
    game.Score = c.score;
    Watch("at 1 key enter\nat 1.5 key r\nat 20 end\n", [](Machine&) {});
    Play();
    EXPECT_EQ(game.Score, c.after) << c.score;
  }
}

TEST_F(MainLoop, AFocusLostInPlayPausesAtTheNextPassWithoutAKey) {
  struct Case {
    const char* name;
    double flagAt;    // when the window lets go of the focus
    bool keyWaiting;  // an arrow already in the buffer then
    const char* script;
    int wantCol;
    bool wantPaused, wantPausedAtEnd;
  } cases[] = {
      {"in play", 2.0, false, "at 1 key enter\nat 4 end\n", 1, true, true},
      {"a key waiting goes first", 2.0, true, "at 1 key enter\nat 4 end\n", 2, true, true},
      {"a key ends the pause", 2.0, false, "at 1 key enter\nat 3 key space\nat 4 end\n", 1, true,
       false},
      {"during the begin-level prompt", 0.5, false, "at 1 key enter\nat 4 end\n", 1, false, false},
  };
  const auto paused = [](const Machine& m) {
    return TextAtPixel(m.display, 256, 89, 17, 4, 7) == " GAME PAUSED.... ";
  };
  for (const Case& c : cases) {
    Stamp(ManAlone);
    game.Men = 8;
    bool flagged = false;
    uint64_t pausedAt = 0;
    pc.keyboard.pauseTakenAt.reset();
    Watch(c.script, [&](Machine& m) {
      if (!flagged && m.clock.now >= static_cast<uint64_t>(c.flagAt * Second)) {
        flagged = true;
        m.keyboard.pauseWanted = true;
        if (c.keyWaiting) m.keyboard.buffer.push_back({224, 77});
      }
      if (!pausedAt && paused(m)) pausedAt = m.clock.now;
    });
    Play();
    EXPECT_EQ(game.ManCol, c.wantCol) << c.name;
    EXPECT_EQ(pausedAt != 0, c.wantPaused) << c.name;
    if (c.wantPaused) {
      // At the next pass: at once, or after the step of the waiting key.
      EXPECT_LE(pausedAt - static_cast<uint64_t>(c.flagAt * Second), Second / 4) << c.name;
      // The game says when it took the wish: the moment the box went up.
      ASSERT_TRUE(pc.keyboard.pauseTakenAt.has_value()) << c.name;
      EXPECT_EQ(*pc.keyboard.pauseTakenAt, pausedAt) << c.name;
    } else {
      EXPECT_FALSE(pc.keyboard.pauseTakenAt.has_value()) << c.name << ": dropped, not taken";
    }
    EXPECT_EQ(paused(pc), c.wantPausedAtEnd) << c.name;
    EXPECT_FALSE(pc.keyboard.pauseWanted) << c.name << ": taken once only";
  }
}

// The man keeps an arrow down, so that every pass finds one waiting: he walks to and fro
// between columns 14 and 15 of row 5, out of every line, until a timed step shoots him.
TEST_F(MainLoop, TheLastManLostInATimedStepIsNotBroughtBackByThatPassesArrow) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
  } cases[] = {
      {"a creature steps into his row and shoots",
       {"....................", "....................", "........BBB.........",
        "........B1B.........", "..............M.....", "....................",
        "....................", "....................", "....................",
        "....................", "....................", "...................."}},
      {"a hazard in his row turns to firing",
       {"H...................", "....................", "....................",
        "....................", "..............M....H", "....................",
        "....................", "....................", "....................",
        "H...................", "....................", "..H................."}},
  };
  for (const Case& c : cases) {
    StampFresh(c.rows);
    game.Creature1Dir = 2;  // down, the only way out of its pocket
    game.Men = 1;
    game.MenLost = 7;
    uint64_t lastLostAt = 0;
    Watch("at 60 end\n", [&](Machine& m) {
      if (game.Men == 0 && lastLostAt == 0) lastLostAt = m.clock.now;
      if (m.keyboard.buffer.empty())
        m.keyboard.buffer.push_back(Key{224, game.ManCol == 14 ? ScanRight : ScanLeft});
    });
    EXPECT_EQ(Play(), Stage::GameOver) << c.name;
    EXPECT_EQ(game.EndReason, 2) << c.name;
    EXPECT_EQ(game.Men, 0) << c.name;
    EXPECT_EQ(game.MenLost, 8) << c.name << ": lost again";
    for (const std::string& line : Board())
      EXPECT_EQ(line.find('M'), std::string::npos) << c.name << ": the man is drawn again";
    // At the next pass: after the loss's two seconds and at most the tick of that pass.
    ASSERT_GT(lastLostAt, 0u) << c.name;
    EXPECT_LE(pc.clock.now - lastLostAt, Ticks(36 + 1)) << c.name;
  }
}

// The begin-level prompt's key comes late in the tick before the GameClock's second turns
// (0.49 s past it), or a pause ends there: the pass that follows runs at that very moment.
TEST_F(MainLoop, TheFirstPassOfPlayRunsAtOnceAfterTheKeyThatStartsIt) {
  struct Case {
    const char* name;
    const char* script;
    const char* keyAt;  // the key that lets play begin or go on
    bool first;         // the first pass of the level
  } cases[] = {
      {"the begin-level prompt", "at 0.52 key enter\nat 3 end\n", "0.52", true},
      {"a pause", "at 0.2 key enter\nat 1.3 key p\nat 2.52 key space\nat 4 end\n", "2.52", false},
  };
  for (const Case& c : cases) {
    Stamp(ManAlone);
    game.Men = 8;
    const uint64_t keyAt = StampOf(c.keyAt);
    std::vector<std::pair<uint64_t, std::string>> passes;  // when a pass had run, what it showed
    game.TimeShown.clear();
    Watch(c.script, [&](Machine& m) {
      if (!game.TimeShown.empty()) passes.push_back({m.clock.now, game.TimeShown});
      game.TimeShown.clear();
    });
    Play();
    const auto first =
        std::find_if(passes.begin(), passes.end(), [&](const auto& p) { return p.first >= keyAt; });
    ASSERT_NE(first, passes.end()) << c.name;
    EXPECT_EQ(first->first, keyAt) << c.name << ": the loop waited before its first pass";
    if (c.first) {
      EXPECT_EQ(first->second, "0:00") << c.name;
    }
  }
}

TEST_F(MainLoop, APassWithNothingToDoSleepsToTheNextTick) {
  Stamp(ManAlone);
  game.Men = 8;
  std::vector<uint64_t> passes;
  game.TimeShown.clear();
  Watch("at 0.52 key enter\nat 3 end\n", [&](Machine& m) {
    if (!game.TimeShown.empty()) passes.push_back(m.clock.now);
    game.TimeShown.clear();
  });
  Play();
  // The first pass at the key, then one at every tick boundary after it, and nothing between.
  ASSERT_GT(passes.size(), 30u);
  EXPECT_EQ(passes[0], StampOf("0.52"));
  for (size_t i = 1; i < passes.size(); ++i)
    EXPECT_EQ(passes[i], (passes[0] / CyclesPerTick + i) * CyclesPerTick) << "pass " << i;
}

// The man at (1,1) walled in by blocks: out of every line of sight, whatever moves.
const std::vector<std::string> ManWalledIn = {
    "MB..................", "B...................", "....................", "....................",
    "....................", "....................", "....................", "....................",
    "....................", "....................", "....................", "...................."};

// A clock string `seconds` earlier than `clock`.
std::string ClockBefore(const std::string& clock, int seconds) {
  const int at = (std::stoi(clock.substr(0, 2)) * 3600 + std::stoi(clock.substr(3, 2)) * 60 +
                  std::stoi(clock.substr(6, 2)) - seconds + 86400) %
                 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", at / 3600, at / 60 % 60, at % 60);
  return text;
}

// The GameClock as the pass at the next tick boundary will read it.
std::string ClockAtNextTick(Machine& m) {
  const uint64_t now = m.clock.now;
  m.clock.now = (TickCount(m.clock) + 1) * CyclesPerTick;
  std::string clock = ReadClock(m);
  m.clock.now = now;
  return clock;
}

// The first creature stands in the last man's column and shoots him at its first timed step;
// the letter was waiting when that pass began. It does its work, and only then does the next
// pass end the game.
TEST_F(MainLoop, ALetterInTheLastMansPassStillDoesItsWork) {
  struct Case {
    const char* name;
    char letter;
    int soundOff;  // afterwards
    bool paused;   // the pause box went up with no man left
  } cases[] = {{"S turns the sound off", 's', 1, false}, {"P pauses", 'p', 0, true}};
  const auto pausedBox = [](const Machine& m) {
    return TextAtPixel(m.display, 256, 89, 17, 4, 7) == " GAME PAUSED.... ";
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = ManAlone;
    rows[0][0] = '.';
    rows[2][4] = '1';  // (5,3), looking down at the man at (5,8)
    rows[7][4] = 'M';
    StampFresh(rows);
    game.Creature1Dir = 1;  // up, away from him
    game.Men = 1;
    game.MenLost = 7;
    game.SoundOff = 0;
    bool pushed = false, paused = false;
    Watch("at 1 key enter\nat 9 key space\nat 12 end\n", [&](Machine& m) {
      paused = paused || (pausedBox(m) && game.Men == 0);
      // Play has begun and the pass at the next tick is the creature's first step.
      if (!pushed && !game.CreatureClock.empty() && m.clock.now > StampOf("1") &&
          ELAPSED(game.CreatureClock, ClockAtNextTick(m))[7] != '0') {
        pushed = true;
        m.keyboard.buffer.push_back(Key{static_cast<uint8_t>(c.letter), 0});
      }
    });
    const size_t mark = ToneMark();
    EXPECT_EQ(Play(), Stage::GameOver) << c.name;
    EXPECT_EQ(game.EndReason, 2) << c.name;
    EXPECT_EQ(game.Men, 0) << c.name;
    // The shot and the loss were heard: the letter came after them.
    EXPECT_FALSE(TonesSince(mark).empty()) << c.name;
    EXPECT_EQ(game.SoundOff, c.soundOff) << c.name;
    EXPECT_EQ(paused, c.paused) << c.name;
    for (const std::string& line : Board())
      EXPECT_EQ(line.find('M'), std::string::npos) << c.name << ": the man is drawn again";
  }
}

// A pass that did something is followed by the next at once, at the same moment. The exit is
// the next pass's work: after the last creature's death it is shown before the game has
// waited at all, its tune starting at the moment the death's blinking ended.
TEST_F(MainLoop, TheExitIsShownAtTheMomentTheLastCreatureDies) {
  std::vector<std::string> rows = ManWalledIn;
  rows[4] = ".........B..........";
  rows[5] = "........B1B.........";  // boxed in: its first step, with all the gold, kills it
  rows[6] = ".........B..........";
  StampFresh(rows);
  game.Creature1Dir = 1;
  game.Men = 8;
  uint64_t diedAt = 0;
  int exitShownThen = -1;
  Watch("at 1 key enter\nat 4 end\n", [&](Machine& m) {
    if (m.clock.now < StampOf("1")) game.GoldCount = 12;
    if (game.Creature1Gone == 1 && exitShownThen < 0) {
      diedAt = m.clock.now;
      exitShownThen = game.ExitShown;
    }
  });
  const size_t mark = ToneMark();
  Play();
  ASSERT_EQ(game.Creature1Gone, 1) << "the creature did not die";
  EXPECT_EQ(exitShownThen, 1) << "the loop waited between the death and the exit";
  EXPECT_EQ(diedAt % CyclesPerTick, 0u) << "the blinking ends on a tick";
  const std::vector<Tone> tones = TimedTones(pc, mark);
  const auto tune =
      std::find_if(tones.begin(), tones.end(), [](const Tone& t) { return t.freqHz != 100; });
  ASSERT_NE(tune, tones.end()) << "no exit tune";
  EXPECT_EQ(tune->startCycle, diedAt) << "the exit's tune began at another moment";
}

// On a Board without creatures the twelfth gold piece brings the exit in the next pass,
// which comes as soon as the move's last tone is queued, not at the next tick.
TEST_F(MainLoop, TheExitComesAtOnceAfterTheLastGoldOnABoardWithoutCreatures) {
  std::vector<std::string> rows = ManWalledIn;
  rows[0] = "MG..................";
  rows[1] = "....................";
  StampFresh(rows);
  game.Men = 8;
  uint64_t exitPassAt = 0, exitDrawnAt = 0;
  Watch("at 1 key enter\nat 1.3 key right\nat 3 end\n", [&](Machine& m) {
    if (m.clock.now < StampOf("1")) game.GoldCount = 11;
    if (game.ExitShown == 1 && exitPassAt == 0) exitPassAt = m.clock.now;
    bool exit = false;
    for (const std::string& line : Board()) exit = exit || line.find('E') != std::string::npos;
    if (exit && exitDrawnAt == 0) exitDrawnAt = m.clock.now;
  });
  const size_t mark = ToneMark();
  Play();
  ASSERT_EQ(game.ExitShown, 1);
  // The move's tones: the gold's rising run, then the step; each waits for the one before.
  std::vector<Tone> tones = TimedTones(pc, mark);
  const auto step = std::find_if(tones.begin(), tones.end(),
                                 [](const Tone& t) { return t.freqHz == 100 && t.units == 4; });
  ASSERT_NE(step, tones.end()) << "no step tone";
  EXPECT_EQ(exitPassAt, step->startCycle) << "the exit's pass did not follow the move's at once";
  EXPECT_EQ(exitDrawnAt, (exitPassAt / CyclesPerTick + 2) * CyclesPerTick)
      << "the exit is first drawn two ticks after its pass begins";
}

// A man shot in a move comes back with the GameClock set back to the second the loss began in.
// When that second is a later one than the creatures' last step, they step in the pass at the
// moment he is back.
TEST_F(MainLoop, TheCreaturesStepAtTheMomentTheManComesBack) {
  std::vector<std::string> rows = ManWalledIn;
  rows[0] = "..........1.........";  // (11,1): its column stays clear down to row 8
  rows[1] = "....................";
  rows[7] = ".........M..........";  // (10,8), out of its lines until he steps right
  StampFresh(rows);
  game.Creature1Dir = 2;
  game.Men = 8;
  int stepsAtLoss = -1, stepsWhenBack = -1;
  uint64_t backAt = 0;
  std::string creatureClockAtLoss, savedClock;
  Watch("at 1 key enter\nat 2.45 key right\nat 9 end\n", [&](Machine& m) {
    if (m.clock.now < StampOf("1")) game.GoldCount = 6;  // the counters count from here
    if (game.MenLost == 1 && stepsAtLoss < 0) {
      stepsAtLoss = game.Creature1Steps;
      creatureClockAtLoss = game.CreatureClock;
    }
    const bool back = game.MenLost == 1 && !(game.ManCol == 11 && game.ManRow == 8);
    if (back && backAt == 0) {
      backAt = m.clock.now;
      stepsWhenBack = game.Creature1Steps;
      savedClock = game.SavedClock;
    }
  });
  Play();
  ASSERT_GE(stepsAtLoss, 0) << "the man was not shot";
  ASSERT_NE(backAt, 0u) << "the man did not come back";
  ASSERT_NE(ELAPSED(creatureClockAtLoss, savedClock)[7], '0')
      << "the fixture's loss began in the second of the creatures' last step";
  EXPECT_EQ(stepsWhenBack, stepsAtLoss + 1) << "the creatures waited for a tick after his return";
}

// The gold's tones carry the move past the moment the LevelClock reaches 3:00 (the GameClock's
// second turns at 180.5 s): the game ends in the very next pass, at the moment the move ended.
TEST_F(MainLoop, TheTimeLimitEndsTheGameInThePassRightAfterAMoveThatCrossesIt) {
  std::vector<std::string> rows = ManAlone;
  rows[0] = "MG..................";
  Stamp(rows);
  game.Men = 8;
  Watch("at 1 key enter\nat 180.46 key right\nat 190 end\n", [](Machine&) {});
  const size_t mark = ToneMark();
  EXPECT_EQ(Play(), Stage::GameOver);
  EXPECT_EQ(game.EndReason, 1);
  EXPECT_EQ(game.GoldCount, 1);
  const std::vector<Tone> tones = TimedTones(pc, mark);
  ASSERT_FALSE(tones.empty());
  ASSERT_EQ(tones.back().freqHz, 100) << "the step's tone, last of the move";
  EXPECT_LT(tones.front().startCycle, StampOf("180.5")) << "the move began before 3:00";
  EXPECT_GT(tones.back().startCycle, StampOf("180.5")) << "the move ended after 3:00";
  EXPECT_EQ(pc.clock.now, tones.back().startCycle) << "the game did not end at once";
}

// Onto the exit: the sweep's first tone is queued in the very pass after the step, so it
// sounds right behind the step's tone; with sound off the Board is blanked eighteen tick
// changes after the step.
TEST_F(MainLoop, TheSweepFollowsTheStepOntoTheExitAtOnce) {
  for (const int soundOff : {0, 1}) {
    std::vector<std::string> rows = ManAlone;
    rows[0] = "ME..................";
    Stamp(rows);
    game.Men = 8;
    game.SoundOff = static_cast<int16_t>(soundOff);
    Watch("at 1 key enter\nat 1.5 key right\nat 9 end\n", [](Machine&) {});
    const size_t mark = ToneMark();
    EXPECT_EQ(Play(), Stage::LevelCompleted);
    if (soundOff == 0) {
      ASSERT_GE(pc.speaker.timeline.size(), mark + 2);
      const ToneSegment& step = pc.speaker.timeline[mark];
      const ToneSegment& sweep = pc.speaker.timeline[mark + 1];
      EXPECT_EQ(step.startCycle, StampOf("1.5"));
      EXPECT_EQ(sweep.freqHz, 100);
      EXPECT_EQ(sweep.startCycle, step.endCycle) << "a gap between the step and the sweep";
    } else {
      EXPECT_EQ(ToneMark(), mark) << "a tone with sound off";
      EXPECT_EQ(pc.clock.now, (StampOf("1.5") / CyclesPerTick + 18) * CyclesPerTick)
          << "the Board was blanked at another tick";
    }
  }
}

// Passes at one moment settle: after every busy pass the loop runs on at that moment only
// until a pass changes nothing, a few passes at most even with the keyboard buffer full.
TEST_F(MainLoop, ThePassesAtOneMomentSettle) {
  std::vector<std::string> rows = ManWalledIn;
  rows[6] = ".....1........2.....";
  StampFresh(rows);
  game.Men = 8;
  game.busyPassesAtOneMoment = 0;
  int most = 0, mostSteps = 0;
  bool filled = false;
  Watch("at 1 key enter\nat 12 end\n", [&](Machine& m) {
    if (m.clock.now < StampOf("1")) game.GoldCount = 6;
    // A full buffer of keys that change nothing, each taken by a pass of its own.
    if (!filled && m.clock.now >= StampOf("3")) {
      filled = true;
      for (int i = 0; i < KeyBufferSize; ++i) m.keyboard.buffer.push_back(Key{'x', 45});
    }
    most = std::max(most, game.busyPassesAtOneMoment);
    mostSteps = std::max(mostSteps, static_cast<int>(game.Creature1Steps));
  });
  testing::internal::CaptureStderr();
  Play();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(filled);
  EXPECT_GT(mostSteps, 5) << "the creatures did not step";
  EXPECT_LE(most, KeyBufferSize + 3);
}

// A pass that changed something every time at one moment would keep the loop there for ever:
// here the creature clock is put back before every pass, so that every pass steps. The loop
// says so and rests to the next tick.
TEST_F(MainLoop, APassThatNeverSettlesIsReportedAndRestsToTheNextTick) {
  std::vector<std::string> rows = ManWalledIn;
  StampFresh(rows);
  game.Men = 8;
  Watch("at 0.2 key enter\nat 3 end\n", [](Machine&) {});
  StartOfLevel(game);
  const uint64_t start = pc.clock.now;
  ASSERT_NE(start % CyclesPerTick, 0u);
  const std::string stepped = ClockBefore(ReadClock(pc), 1);
  int passes = 0;
  testing::internal::CaptureStderr();
  while (pc.clock.now == start && passes < 1000) {
    game.CreatureClock = stepped;
    ASSERT_EQ(PlayPass(game), Stage::Play);
    ++passes;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(passes, 100) << "passes at the moment before the loop rested";
  EXPECT_EQ(pc.clock.now, (start / CyclesPerTick + 1) * CyclesPerTick);
  EXPECT_NE(said.find("without settling"), std::string::npos) << said;
}

TEST_F(MainLoop, EachArrowMovesTheManUpToTheEdgeCell) {
  struct Case {
    const char* key;
    int col, row, toCol, toRow;
  } cases[] = {
      {"up", 5, 2, 5, 1}, {"down", 5, 11, 5, 12}, {"left", 2, 5, 1, 5}, {"right", 19, 5, 20, 5}};
  for (const Case& c : cases) {
    std::vector<std::string> rows(12, "....................");
    rows[c.row - 1][c.col - 1] = 'M';
    Stamp(rows);
    game.Men = 8;
    Watch(std::string("at 1 key enter\nat 1.2 key ") + c.key + "\nat 1.3 end\n", [](Machine&) {});
    Play();
    EXPECT_EQ(game.ManCol, c.toCol) << c.key;
    EXPECT_EQ(game.ManRow, c.toRow) << c.key;
    EXPECT_EQ(Board()[c.toRow - 1][c.toCol - 1], 'M') << c.key;
  }
}

// The man steps into the line of a firing hazard at 1.2 s, before the first timed step
// (which comes once the GameClock's second turns, at 1.5 s): that move's own check shoots.
TEST_F(MainLoop, EveryArrowMoveIsFollowedByTheDangerCheck) {
  struct Case {
    const char* key;
    int hazardCol, hazardRow;
  } cases[] = {{"up", 20, 5}, {"down", 20, 7}, {"left", 9, 12}, {"right", 11, 12}};
  for (const Case& c : cases) {
    std::vector<std::string> rows(12, "....................");
    rows[5][9] = 'M';  // (10,6)
    rows[c.hazardRow - 1][c.hazardCol - 1] = 'F';
    StampFresh(rows);
    game.Men = 8;
    game.MenLost = 0;
    Watch(std::string("at 1 key enter\nat 1.2 key ") + c.key + "\nat 4 end\n", [](Machine&) {});
    Play();
    EXPECT_EQ(game.MenLost, 1) << c.key;
    const std::vector<Tone> tones = TimedTones(pc, 0);
    ASSERT_GE(tones.size(), 2u) << c.key;
    EXPECT_EQ(tones[0].freqHz, 100) << c.key << ": the step";
    EXPECT_EQ(tones[1].freqHz, 300) << c.key << ": the hazard's shot";
    EXPECT_LT(tones[1].startCycle, StampOf("1.5")) << c.key << ": not shot at the move";
  }
}

TEST_F(MainLoop, TheExitWaitsForBothCreaturesToBeGone) {
  struct Case {
    const char* name;
    char creature1, creature2;  // '1' or '2' on the Board, '.' when gone
    bool shown;
  } cases[] = {{"the first creature there", '1', '.', false},
               {"the second creature there", '.', '2', false},
               {"both gone", '.', '.', true}};
  for (const Case& c : cases) {
    std::vector<std::string> rows = ManWalledIn;
    rows[6][5] = c.creature1;
    rows[6][14] = c.creature2;
    StampFresh(rows);
    game.Men = 8;
    Watch("at 1 key enter\nat 3 end\n", [&](Machine&) {
      if (game.ExitShown == 0 && game.GoldCount == 0) game.GoldCount = 12;  // all taken
    });
    Play();
    int exits = 0;
    for (const std::string& line : Board())
      exits += static_cast<int>(std::count(line.begin(), line.end(), 'E'));
    EXPECT_EQ(game.ExitShown, c.shown ? 1 : 0) << c.name;
    EXPECT_EQ(exits, c.shown ? 1 : 0) << c.name;
  }
}

// Play ends at 1.2 s, before the first timed step, so only the loop touches the counters.
TEST_F(MainLoop, TheStepCountersAreHeldAtZeroBelowSixGold) {
  struct Case {
    int gold, steps;
  } cases[] = {{5, 0}, {6, 7}};
  for (const Case& c : cases) {
    std::vector<std::string> rows = ManWalledIn;
    rows[6][5] = '1';
    rows[6][14] = '2';
    StampFresh(rows);
    game.Men = 8;
    Watch("at 1 key enter\nat 1.2 end\n", [&](Machine& m) {
      if (m.clock.now < StampOf("1")) {  // the begin-level prompt
        game.GoldCount = static_cast<int16_t>(c.gold);
        game.Creature1Steps = game.Creature2Steps = 7;
      }
    });
    Play();
    EXPECT_EQ(game.Creature1Steps, c.steps) << c.gold << " gold";
    EXPECT_EQ(game.Creature2Steps, c.steps) << c.gold << " gold";
  }
}

// The pass at the next tick boundary finds a clock given time ago, as a long pass would
// leave it: the first creature steps, and the second creature's step renews the clock (or the
// gold value falls and its clock is renewed) only for a units digit in range.
TEST_F(MainLoop, TimedStepsLookOnlyAtTheUnitsDigitOfTheElapsedSeconds) {
  struct Case {
    bool creatures;  // the creature clock, else the gold value's
    int ago;
    bool due;
  } cases[] = {
      {true, 0, false}, {true, 1, true},    {true, 9, true},    {true, 10, false},
      {true, 11, true}, {true, 20, false},  {false, 2, false},  {false, 3, true},
      {false, 9, true}, {false, 10, false}, {false, 12, false}, {false, 13, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = ManWalledIn;
    rows[6][5] = '1';
    StampFresh(rows);
    game.Men = 8;
    game.GoldValue = 500;
    std::string given;
    int steps = 0;
    bool looked = false, renewed = false, stepped = false;
    Watch("at 1 key enter\nat 1.25 end\n", [&](Machine& m) {
      if (m.clock.now < StampOf("1")) game.GoldCount = 6;  // the loop leaves the counters alone
      if (m.clock.now < StampOf("1.1")) return;            // play's own clocks first
      std::string& clock = c.creatures ? game.CreatureClock : game.ValueClock;
      if (given.empty()) {
        const std::string next = ClockAtNextTick(m);
        given = clock = ClockBefore(next, c.ago);
        // The other clock is made due too, so that it cannot hide this one's pass.
        (c.creatures ? game.ValueClock : game.CreatureClock) = ClockBefore(next, 5);
        steps = game.Creature1Steps;
      } else if (!looked) {
        looked = true;
        renewed = clock != given;
        stepped = game.Creature1Steps != steps;
      }
    });
    Play();
    const std::string what = std::string(c.creatures ? "creatures, " : "gold value, ") +
                             std::to_string(c.ago) + " s ago";
    ASSERT_TRUE(looked) << what;
    EXPECT_EQ(renewed, c.due) << what;
    if (c.creatures) {
      EXPECT_EQ(stepped, c.due) << what << ": the first creature";
    } else {
      EXPECT_EQ(game.GoldValue, c.due ? 485 : 500) << what;
    }
  }
}

// Both creatures are free to wander; the man is out of their sight.
TEST_F(MainLoop, BothCreaturesStepOnceASecondInTheSamePass) {
  std::vector<std::string> rows = ManWalledIn;
  rows[6][5] = '1';
  rows[6][14] = '2';
  StampFresh(rows);
  game.Men = 8;
  struct Step {
    uint64_t at;
    int first, second;
  };
  std::vector<Step> seen;
  Watch("at 1 key enter\nat 7 end\n", [&](Machine& m) {
    if (m.clock.now < StampOf("1")) game.GoldCount = 6;  // the loop leaves the counters alone
    if (seen.empty() || seen.back().first != game.Creature1Steps ||
        seen.back().second != game.Creature2Steps)
      seen.push_back({m.clock.now, game.Creature1Steps, game.Creature2Steps});
  });
  Play();
  // Each change of the counters is one step of each, about a second after the one before.
  ASSERT_GE(seen.size(), 6u);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, static_cast<int>(i)) << "step " << i;
    EXPECT_EQ(seen[i].second, static_cast<int>(i)) << "step " << i;
    if (i > 1) {
      EXPECT_NEAR(static_cast<double>(seen[i].at - seen[i - 1].at), static_cast<double>(Second),
                  static_cast<double>(Ticks(2)))
          << "step " << i;
    }
  }
}

// Each creature faces a block, with one open side: its first step turns instead of moving and
// asks for another step. Only the second creature gets it, in the same pass.
TEST_F(MainLoop, OnlyTheSecondCreatureStepsAgainAtOnceAfterANewDirection) {
  std::vector<std::string> rows = ManWalledIn;
  rows[4] = "....B.........B.....";
  rows[5] = "...B1B.......B2B....";  // open below each
  StampFresh(rows);
  game.Creature1Dir = game.Creature2Dir = 1;  // up, into the block
  game.Men = 8;
  int steps1 = 0, steps2 = 0, row1 = 0;
  Watch("at 1 key enter\nat 2.2 end\n", [&](Machine& m) {
    if (m.clock.now < StampOf("1")) game.GoldCount = 6;  // the loop leaves the counters alone
    if (game.Creature1Steps == 1) {  // from the first timed pass until the next second
      steps1 = game.Creature1Steps;
      steps2 = game.Creature2Steps;
      row1 = game.Creature1Row;
    }
  });
  Play();
  ASSERT_EQ(row1, 6) << "the first creature moved: its step did not have to turn";
  EXPECT_EQ(steps1, 1) << "the first creature stepped again";
  EXPECT_EQ(steps2, 2) << "the second creature did not step again at once";
}

TEST_F(MainLoop, ExitShownLeftFromTheLevelBeforeIsClearedAsALevelBegins) {
  std::vector<std::string> rows = ManAlone;
  rows[0] = "MGGGGGGGGGGGG.......";
  rows[5] = "BBBBBBBBBBBBBBBBBBBB";
  Stamp(rows);
  game.Men = 8;
  game.ExitShown = 1;  // as the last level left it
  std::string script = "at 1 key enter\n";
  for (int i = 0; i < 12; ++i) script += "at " + std::to_string(1.5 + 0.3 * i) + " key right\n";
  Watch(script + "at 8 end\n", [](Machine&) {});
  Play();
  EXPECT_EQ(game.GoldCount, 12);
  int exits = 0;
  for (const std::string& line : Board())
    exits += static_cast<int>(std::count(line.begin(), line.end(), 'E'));
  EXPECT_EQ(exits, 1) << "no exit on this level";
}

TEST_F(MainLoop, GoldAndScoreAreShownAsPlayBeginsWithTheGoldCountedAgain) {
  Stamp(ManAlone);
  game.Men = 8;
  game.GoldCount = 7;
  game.Score = 1234;
  std::string gold, score;
  Watch("at 1 key enter\nat 1.2 end\n", [&](Machine& m) {
    if (gold.empty()) {  // the begin-level prompt
      gold = TextAtPixel(m.display, 150, 1, 11, 4, 7);
      score = TextAtPixel(m.display, 255, 1, 16, 0, 7);
    }
  });
  Play();
  EXPECT_EQ(gold, " GOLD: 0   ");
  EXPECT_EQ(score, " SCORE: 1234    ");
}

TEST_F(MainLoop, ValueIsRedrawnAfterEachFall) {
  Stamp(ManAlone);
  game.Men = 8;
  game.GoldValue = 500;
  ShowValue(game);
  std::vector<double> values;
  int mismatches = 0;
  Watch("at 1 key enter\nat 11 end\n", [&](Machine& m) {
    if (values.empty() || values.back() != game.GoldValue) values.push_back(game.GoldValue);
    const std::string want = "VALUE: " + std::to_string(static_cast<int>(game.GoldValue)) + "  ";
    if (TextAtPixel(m.display, 390, 1, want.size(), 0, 7) != want) ++mismatches;
  });
  Play();
  EXPECT_EQ(values, (std::vector<double>{500, 485, 470, 455}));
  EXPECT_EQ(mismatches, 0) << "VALUE showed another number than the gold's value";
}

}  // namespace
