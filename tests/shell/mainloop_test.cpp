#include "shell/mainloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "host/script.h"
#include "platform/clock.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "screen_checks.h"
#include "shell/elapsed.h"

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
  // Each call starts emulated time again from 0, where the script's stamps count from.
  void Watch(const std::string& script, std::function<void(Machine&)> watch) {
    pc.clock.now = 0;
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

}  // namespace
