// Game over: the box with its reason typed out a letter a tick, the tune only with sound on;
// then the question for another game, which only Y or N answers.
#include "dialogs/gameover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/stop.h"
#include "runtime/text.h"
#include "screen_checks.h"
#include "temp_folder.h"
#include "test_hosts.h"

namespace {

// Keys at their stamps and the box at every wait; no screen here waits a minute for nothing.
WatchHost<Pixels> Watching() {
  WatchHost<Pixels> host;
  // Only the dialog box area is kept, so the board around it can't affect a comparison. The tests
  // read the waits by index, so mergeSame is not set here: a typed blank that leaves the picture
  // unchanged must still have its own entry.
  host.look = [](const Machine& m) { return PixelsOf(m.display, DialogBoxArea); };
  host.limit = 60 * PitHz;
  return host;
}

// Twelve rows of twenty cells, so that the box opens over a filled board rather than an empty
// screen.
const std::vector<std::string> SomeBoard = {
    "M..G................", "....................", "........BBB.........", "....................",
    "......GGGGGGGG......", "..........1.........", "......BBBBBBBB......", "....................",
    "....................", "....................", "...................2", "G..................B",
};

// Shared by the bare box and every typed prefix. The last number is the ground behind the letters
// and matches the box colour 7 passed to DrawnDialogBox.
const BoxLine GameOverTitle{"* * GAME OVER * *", 251, 83, 4, 7};

class GameOverTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Stamp(SomeBoard);
    game.Level = 4;
    game.Score = 0;  // never enters the table, so the top ten asks nothing
  }

  // The top ten keeps its file in the current folder: give it one of its own.
  TempFolder folder{"gameover"};
};

// Reads the waits in order: entry 0 is the bare box, entries 1 to n the growing prefixes, entry n
// + 1 the pause on the whole text. "TIME LIMIT EXPIRED" has 18 characters, so its prefixes run
// from tick 18 to 36 and the pause from 36 to 72.
TEST_F(GameOverTest, TypesTheReasonOutALetterATick) {
  struct Case {
    int endReason;
    std::string text;
  } cases[] = {
      {1, "TIME LIMIT EXPIRED"},
      {2, "   NO MEN LEFT"},
      {3, "ALL LEVELS DONE !!"},
  };
  for (const Case& c : cases) {
    for (int soundOff : {0, 1}) {
      SCOPED_TRACE(c.text + (soundOff ? ", sound off" : ", sound on"));
      // Each run on its own copy of the same machine, so the two sound settings compare.
      auto m = std::make_unique<Machine>(pc);
      // The game plays on the copy, so pc stays as SetUp left it and the next run starts from the
      // same state.
      Game g{*m};
      g.Level = 4;
      g.EndReason = static_cast<int16_t>(c.endReason);
      g.SoundOff = static_cast<int16_t>(soundOff);
      WatchHost<Pixels> host = Watching();
      m->host = &host;
      const uint64_t t0 = m->clock.now;
      // The copy brings along any tones already in the timeline; those from this index on belong
      // to this run.
      const size_t mark = m->speaker.timeline.size();
      EXPECT_EQ(GameOver(g), Stage::AnotherGame);
      // The host is a local of this pass, so the machine must let go of it before it is destroyed.
      m->host = nullptr;

      // A second on the bare box, one tick for each prefix, two seconds on the whole text.
      const size_t n = c.text.size();
      // An assertion, because the indexing below would run past the end. Further waits after the
      // text are allowed.
      ASSERT_GE(host.waits.size(), n + 2);
      const Pixels bare = DrawnDialogBox(7, {GameOverTitle});
      EXPECT_EQ(host.waits[0].from, t0);
      EXPECT_EQ(host.waits[0].to, t0 + Ticks(18));
      EXPECT_TRUE(host.waits[0].picture == bare)
          << FirstDifference(host.waits[0].picture, bare, DialogBoxArea);
      for (size_t i = 1; i <= n; ++i) {
        const Wait<Pixels>& w = host.waits[i];
        // The letter is drawn before its wait: wait 5 of the first reason already shows "TIME ".
        // The three leading blanks of the second reason take a tick each like any letter.
        const Pixels typed =
            DrawnDialogBox(7, {GameOverTitle, {c.text.substr(0, i), 248, 96, 1, 7}});
        EXPECT_EQ(w.from, t0 + Ticks(18 + i - 1)) << "prefix " << i;
        EXPECT_EQ(w.to, t0 + Ticks(18 + i)) << "prefix " << i;
        EXPECT_TRUE(w.picture == typed)
            << "prefix " << i << " " << FirstDifference(w.picture, typed, DialogBoxArea);
      }
      const Wait<Pixels>& last = host.waits[n + 1];
      EXPECT_EQ(last.from, t0 + Ticks(18 + n));
      EXPECT_EQ(last.to, t0 + Ticks(18 + n + 36));
      EXPECT_TRUE(last.picture == DrawnDialogBox(7, {GameOverTitle, {c.text, 248, 96, 1, 7}}));

      // The tune: fourteen falling notes in the background, from the start of the box.
      std::vector<int> notes;
      uint64_t firstStart = 0;
      for (size_t i = mark; i < m->speaker.timeline.size(); ++i) {
        const ToneSegment& s = m->speaker.timeline[i];
        // Segments of frequency 0 are silence, not notes.
        if (s.freqHz == 0) continue;
        if (notes.empty()) firstStart = s.startCycle;
        notes.push_back(s.freqHz);
      }
      if (soundOff) {
        EXPECT_TRUE(notes.empty());
      } else {
        ASSERT_EQ(notes.size(), 14u);
        EXPECT_EQ(firstStart, t0);
        // Sorted when read backwards still permits repeats, as in 300, 300, 200; the search for
        // equal neighbours rules those out, so each note must be strictly lower than the one
        // before.
        EXPECT_TRUE(std::is_sorted(notes.rbegin(), notes.rend()) &&
                    std::adjacent_find(notes.begin(), notes.end()) == notes.end())
            << "the notes do not fall";
      }
    }
  }
}

// Compares the whole call, including whatever GameOver does after the box closes its text, where
// the test above checks only the box.
TEST_F(GameOverTest, TakesTheSameTimeWithSoundOff) {
  uint64_t took[2] = {};
  for (int soundOff : {0, 1}) {
    auto m = std::make_unique<Machine>(pc);
    Game g{*m};
    g.EndReason = 2;
    g.SoundOff = static_cast<int16_t>(soundOff);
    WatchHost<Pixels> host = Watching();
    m->host = &host;
    const uint64_t t0 = m->clock.now;
    GameOver(g);
    m->host = nullptr;
    took[soundOff] = m->clock.now - t0;
  }
  EXPECT_EQ(took[1], took[0]);
  // The 14 is the length of "   NO MEN LEFT" with its blanks, not the number of notes. That makes
  // at least 68 ticks; more may follow.
  EXPECT_GE(took[0], Ticks(18 + 14 + 36));
}

class AnotherGameTest : public GameOverTest {};

TEST_F(AnotherGameTest, OnlyYOrNAnswers) {
  // Plain keys mixed with extended ones, whose character is 0 or 224 and which differ only in the
  // scan code.
  const Key noise[] = {{13, 28}, {27, 1},   {0, 72},   {0, 80},   {0, 75},
                       {0, 77},  {224, 72}, {'x', 45}, {' ', 57}, {'1', 2}};
  struct Case {
    Key answer;
    bool ends;
  } cases[] = {{{'y', 21}, false}, {{'Y', 21}, false}, {{'n', 49}, true}, {{'N', 49}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer ") + char(c.answer.ascii));
    auto m = std::make_unique<Machine>(pc);
    Game g{*m};
    WatchHost<Pixels> host = Watching();
    const uint64_t t0 = m->clock.now;
    uint64_t at = t0 + Ticks(3);
    // Ten keys at ticks 3, 5 and so on to 21 leave `at` on tick 23, the stamp of the real answer
    // and the time the call must end.
    for (const Key& k : noise) {
      host.keys.push_back({at, k});
      at += Ticks(2);
    }
    host.keys.push_back({at, c.answer});
    m->host = &host;
    bool ended = false;
    // Y returns to the caller, while N leaves by throwing ProgramExit. Catching it here lets the
    // checks below run for both answers.
    try {
      EXPECT_EQ(AnotherGame(g), Stage::GameStart);
    } catch (const ProgramExit& e) {
      ended = true;
      EXPECT_EQ(e.status, 0);
      EXPECT_EQ(e.message, "");
    }
    m->host = nullptr;
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(m->clock.now, at) << "answered before the Y or N";

    const Pixels asked = DrawnDialogBox(1, {{"ANOTHER GAME (Y/N) ?", 240, 88, 15, 1}});
    ASSERT_FALSE(host.waits.empty());
    EXPECT_TRUE(host.waits.front().picture == asked)
        << FirstDifference(host.waits.front().picture, asked, DialogBoxArea);
    if (c.ends) {
      // Back in a cleared text screen.
      EXPECT_FALSE(m->display.graphicsMode);
      EXPECT_TRUE(std::all_of(m->display.text.chars.begin(), m->display.text.chars.end(),
                              [](uint8_t ch) { return ch == ' '; }));
    }
  }
}

// Every field starts at a nonzero value, apart from SoundOff in one run, so a reset that misses
// one shows up by name.
TEST_F(AnotherGameTest, YesStartsAFreshGameAndKeepsTheSoundSwitch) {
  for (int soundOff : {0, 1}) {
    SCOPED_TRACE(soundOff ? "sound off" : "sound on");
    auto m = std::make_unique<Machine>(pc);
    Game g{*m};
    g.GoldCount = 7;
    g.Score = 48210;
    g.GoldValue = 335;
    g.Men = 3;
    g.MenLost = 5;
    g.Level = 6;
    g.Creature1Steps = 4;
    g.Creature2Steps = 11;
    g.HazardsOn = 1;
    g.Creature1Gone = g.Creature2Gone = 1;
    g.EndReason = 1;
    g.ExitReached = 1;
    g.ExitShown = 1;
    g.SoundOff = static_cast<int16_t>(soundOff);
    // The answer is in the buffer before the question appears, with no host to supply keys, so
    // AnotherGame must accept a key typed ahead.
    m->keyboard.buffer.push_back(Key{'y', 21});

    EXPECT_EQ(AnotherGame(g), Stage::GameStart);

    struct Field {
      const char* name;
      // The braces don't allow an integer variable to narrow to double, hence the casts on the
      // integer fields.
      double value, expected;
    } fields[] = {
        {"GoldCount", double(g.GoldCount), 0},
        {"Score", g.Score, 0},
        {"GoldValue", g.GoldValue, 0},
        {"Men", double(g.Men), 0},
        {"MenLost", double(g.MenLost), 0},
        {"Level", double(g.Level), 0},
        {"Creature1Steps", double(g.Creature1Steps), 0},
        {"Creature2Steps", double(g.Creature2Steps), 0},
        {"HazardsOn", double(g.HazardsOn), 0},
        {"Creature1Gone", double(g.Creature1Gone), 0},
        {"Creature2Gone", double(g.Creature2Gone), 0},
        {"EndReason", double(g.EndReason), 0},
        {"ExitReached", double(g.ExitReached), 0},
        {"ExitShown", double(g.ExitShown), 0},
        {"SoundOff", double(g.SoundOff), double(soundOff)},
    };
    for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;

    // The copied machine still carries the stamped board, so any pixel left from it would be
    // counted.
    int lit = 0;
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        if (GetPixel(m->display, PageMain, x, y) != 0) ++lit;
    EXPECT_EQ(lit, 0) << "the screen was not cleared for the new game";
    EXPECT_TRUE(m->display.graphicsMode);
  }
}

}  // namespace
