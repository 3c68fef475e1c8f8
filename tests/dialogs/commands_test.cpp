// The letter commands of play: each shows its box, does its one thing, and sets the
// GameClock back so that its time does not count.
#include "dialogs/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/status.h"
#include "cell_checks.h"
#include "game_fixture.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/stop.h"
#include "runtime/sound.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "screen_checks.h"
#include "test_hosts.h"
#include "timed_tones.h"

namespace {

// The StatusLine above the Board.
constexpr Area StatusArea{0, 1, ScreenWidth - 1, 8};

// Each line holds its text, its pixel position, the text colour and the ground; 7 is also the box
// colour given to DrawnDialogBox. The blanks at the ends of the text are part of the picture
// compared.
const BoxLine QuitText{" QUIT PROGRAM (Y/N)? ", 235, 89, 4, 7};
const BoxLine PauseText{" GAME PAUSED.... ", 256, 89, 4, 7};
const BoxLine SoundOffText{" SOUND IS OFF ...", 256, 89, 4, 7};
const BoxLine SoundOnText{" SOUND IS ON ... ", 256, 89, 4, 7};
// The text names five whatever the board holds; it is expected on the board of three blocks too.
const BoxLine RemovingText{" REMOVING 5 BLOCKS ", 245, 85, 4, 7};
// Stands eleven pixels below the line above it, so that both can be in the box together.
const BoxLine DeductedText{"3000 POINTS DEDUCTED", 241, 96, 1, 7};

// The box and the StatusLine during one wait.
struct Seen {
  Pixels box, status;
  // mergeSame has to compare two pictures. The StatusLine counts too, so a new entry begins even
  // when the score alone has changed.
  bool operator==(const Seen&) const = default;
};

// Keys at their stamps and what the box and the StatusLine show at every wait, a picture a
// change. Looking costs time at every wait: the tests of long waits press keys only.
WatchHost<Seen> Watching() {
  WatchHost<Seen> host;
  host.look = [](const Machine& m) {
    return Seen{PixelsOf(m.display, DialogBoxArea), PixelsOf(m.display, StatusArea)};
  };
  host.mergeSame = true;
  return host;
}

// Keeps the order of the tones and drops their lengths and starts, for a test that asks which
// tones sounded.
std::vector<int> Freqs(const std::vector<Tone>& tones) {
  std::vector<int> f;
  for (const Tone& t : tones) f.push_back(t.freqHz);
  return f;
}

// Fewer blocks than the five RemoveBlocks takes at most, so every one of them has to go.
const std::vector<std::string> ThreeBlocks = {
    "M..G................", "....................", "....B...............", "....................",
    "..........1.........", "....................", "...............B....", "....................",
    "..H.......$.........", "....................", "......G............2", "B...................",
};
// The same pieces without the blocks: the command still charges its points and sounds its first
// and last tones, but changes no Cell.
const std::vector<std::string> NoBlocks = {
    "M..G................", "....................", "....................", "....................",
    "..........1.........", "....................", "....................", "....................",
    "..H.......$.........", "....................", "......G............2", "....................",
};
// Forty blocks, so that the limit of five comes into play.
const std::vector<std::string> ManyBlocks = {
    "M..G..BBBBBB........", "BBBBBB..............", "....BBBB......BB....", "........1...........",
    "..........BBBB......", "BB..................", "...............BBB..", ".......BBBBB........",
    "..H.......$.........", "....BB..............", "......G............2", "BBB...........BBB...",
};

using Command = void (*)(Game&);

class CommandsTest : public GameFixture {
 protected:
  void SetUp() override {
    // The base has to come first: the wait and the fields below work on the pc and game it
    // prepares.
    GameFixture::SetUp();
    // Play starts on no particular tick or second.
    WaitTicks(pc, 23);
    game.Level = 2;
    game.GoldCount = 5;
    game.Score = 5000;
  }

  // Draws the board and the StatusLine, runs the command on the host and returns how the
  // screen looked before.
  Pixels Run(Command command, WatchHost<Seen>& host, const std::vector<std::string>& board) {
    // The snapshot is taken after the drawing and before the host is attached, so it holds the
    // screen just as the command finds it. The host is detached again because it belongs to the
    // calling test and ends with it. A command that throws skips that step; the Y answers below do
    // without Run.
    Stamp(board);
    ShowGoldAndScore(game);
    const Pixels before = PixelsOf(pc.display, WholeScreen);
    pc.host = &host;
    command(game);
    pc.host = nullptr;
    return before;
  }

  // The StatusLine of `before` redrawn with the game's present gold and score.
  Pixels StatusNow(const Pixels& before) {
    // Draws on a second Machine, so that working out the expected line leaves the tested screen
    // alone.
    auto m = std::make_unique<Machine>();
    GraphicsScreen(*m);
    // The old rows go in first, so that ShowGoldAndScore draws over the same pixels as on the real
    // screen; rows 1 to 8 are those of StatusArea. The index takes before as a picture of the
    // whole screen, row after row.
    for (int y = 1; y <= 8; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        SetPixel(m->display, PageMain, x, y, before[y * ScreenWidth + x]);
    Game g{*m};
    g.GoldCount = game.GoldCount;
    g.Score = game.Score;
    ShowGoldAndScore(g);
    return PixelsOf(m->display, StatusArea);
  }
};

TEST_F(CommandsTest, EachCommandSetsTheClockBackWhateverItsLength) {
  struct Case {
    const char* name;
    Command command;
    int soundOff;
    uint64_t keyAfterTicks;  // 0: none
    Key key;
  } cases[] = {
      {"Q, N at once", QuitQuestion, 0, 1, {'n', 49}},
      {"Q, N after ten minutes", QuitQuestion, 0, 18 * 600, {'N', 49}},
      {"P, a key at once", PauseGame, 0, 1, {' ', 57}},
      {"P, a key after twenty minutes", PauseGame, 0, 18 * 1200 + 5, {0, 72}},
      {"S, switching off", ToggleSound, 0, 0, {}},
      {"S, switching on", ToggleSound, 1, 0, {}},
      {"R", RemoveBlocks, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game.SoundOff = static_cast<int16_t>(c.soundOff);
    WaitTicks(pc, 7);  // a different phase for every case
    const std::string clockBefore = ReadClock(pc);
    const uint64_t start = pc.clock.now;
    WatchHost<Seen> host;  // keys only
    if (c.keyAfterTicks) host.keys = {{start + Ticks(c.keyAfterTicks), c.key}};
    Run(c.command, host, ThreeBlocks);
    // Catches a command that returns without waiting, for which an unchanged clock would prove
    // nothing. The ten-minute case must pass 10799 ticks; the commands that read no key must take
    // more than 18.
    EXPECT_GT(pc.clock.now, start + Ticks(c.keyAfterTicks ? c.keyAfterTicks - 1 : 18));
    EXPECT_EQ(ReadClock(pc), clockBefore);
    EXPECT_EQ(game.SavedClock, clockBefore);
  }
}

TEST_F(CommandsTest, EachCommandDoesItsOneThing) {
  struct Case {
    const char* name;
    Command command;
    int soundOff;
    double score;
    const std::vector<std::string>* board;
    std::vector<Key> keys;
    int soundOffAfter;
    double scoreAfter;
    int blocksRemoved;
    // Frequencies in order. For R they are the confirmation, one tone for each block, rising by
    // 100, and the closing tone.
    std::vector<int> tones;
  } cases[] = {
      {"Q then N", QuitQuestion, 0, 5000, &ThreeBlocks, {{'n', 49}}, 0, 5000, 0, {}},
      {"P", PauseGame, 1, 5000, &ThreeBlocks, {{'p', 25}}, 1, 5000, 0, {}},
      {"S switching off", ToggleSound, 0, 5000, &ThreeBlocks, {}, 1, 5000, 0, {}},
      {"S switching on", ToggleSound, 1, 5000, &ThreeBlocks, {}, 0, 5000, 0, {200}},
      {"R, three blocks",
       RemoveBlocks,
       0,
       5000,
       &ThreeBlocks,
       {},
       0,
       2000,
       3,
       {200, 100, 200, 300, 200}},
      {"R, three blocks, sound off", RemoveBlocks, 1, 5000, &ThreeBlocks, {}, 1, 2000, 3, {}},
      {"R, no block", RemoveBlocks, 0, 3000, &NoBlocks, {}, 0, 0, 0, {200, 200}},
      {"R, many blocks",
       RemoveBlocks,
       0,
       123456,
       &ManyBlocks,
       {},
       0,
       120456,
       5,
       {200, 100, 200, 300, 400, 500, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game.SoundOff = static_cast<int16_t>(c.soundOff);
    game.Score = c.score;
    WatchHost<Seen> host;  // keys only
    for (size_t i = 0; i < c.keys.size(); ++i)
      host.keys.push_back({pc.clock.now + Ticks(5 + 3 * i), c.keys[i]});
    const size_t mark = ToneMark();
    // Run stamps the same board again; this first stamping lets Board() be read before the
    // command.
    Stamp(*c.board);
    const std::vector<std::string> boardBefore = Board();
    const Pixels before = Run(c.command, host, *c.board);
    const std::vector<std::string> boardAfter = Board();

    EXPECT_EQ(game.SoundOff, c.soundOffAfter);
    // The charge is 3000 however many blocks go: with no block 3000 becomes 0, with five 123456
    // becomes 120456.
    EXPECT_EQ(game.Score, c.scoreAfter);
    EXPECT_EQ(Freqs(TimedTones(pc, mark)), c.tones);
    // Only blocks went, and each left an empty Cell.
    EXPECT_EQ(Count(boardAfter, 'B'), Count(boardBefore, 'B') - c.blocksRemoved);
    for (size_t row = 0; row < boardBefore.size(); ++row)
      for (size_t col = 0; col < boardBefore[row].size(); ++col) {
        const char was = boardBefore[row][col], is = boardAfter[row][col];
        if (was != is) {
          EXPECT_TRUE(was == 'B' && is == '.') << "cell " << col + 1 << "," << row + 1;
        }
        // The letter for an empty Cell does not show that the whole block was wiped, so each pixel
        // is checked for colour 0. ColumnX and RowY count from 1, hence the + 1, and the assertion
        // stops at the first stray pixel.
        if (was == 'B' && is == '.') {
          for (int dy = 0; dy < CellHeight; ++dy)
            for (int dx = 0; dx < CellWidth; ++dx)
              ASSERT_EQ(ReadPixel(pc, ColumnX[col + 1] + dx, RowY[row + 1] + dy), 0)
                  << "cell " << col + 1 << "," << row + 1 << " not blank";
        }
      }
    // Nothing else on the screen changed but the StatusLine's score.
    if (c.blocksRemoved == 0) {
      Pixels after = PixelsOf(pc.display, WholeScreen), expected = before;
      const Pixels status = StatusNow(before);
      // StatusArea starts at row 1 and is as wide as the screen, so its eight rows can be copied
      // in one piece from the offset of row 1.
      std::copy(status.begin(), status.end(), expected.begin() + ScreenWidth);
      EXPECT_TRUE(after == expected) << FirstDifference(after, expected, WholeScreen);
    }
    EXPECT_TRUE(PixelsOf(pc.display, StatusArea) == StatusNow(before))
        << "the StatusLine shows an old score";
  }
}

TEST_F(CommandsTest, EachCommandShowsItsBox) {
  struct Case {
    const char* name;
    Command command;
    int soundOff;
    bool readsKey;
    std::vector<std::vector<BoxLine>> boxes;  // during the first waits, in order
  } cases[] = {
      {"Q", QuitQuestion, 0, true, {{QuitText}}},
      {"P", PauseGame, 0, true, {{PauseText}}},
      {"S off", ToggleSound, 0, false, {{SoundOffText}}},
      {"S on", ToggleSound, 1, false, {{SoundOnText}}},
      {"R",
       RemoveBlocks,
       0,
       false,
       {{RemovingText}, {RemovingText, DeductedText}, {RemovingText, DeductedText}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game.SoundOff = static_cast<int16_t>(c.soundOff);
    WatchHost<Seen> host = Watching();
    if (c.readsKey) host.keys = {{pc.clock.now + Ticks(10), Key{'N', 49}}};
    Run(c.command, host, ThreeBlocks);
    // More entries may follow, since RemoveBlocks goes on waiting while blocks vanish. Its first
    // three are one line, both lines, and the same box again with the new score in the StatusLine,
    // which keeps the last two from being merged.
    ASSERT_GE(host.waits.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      const Pixels expected = DrawnDialogBox(7, c.boxes[i]);
      EXPECT_TRUE(host.waits[i].picture.box == expected)
          << "wait " << i << " "
          << FirstDifference(host.waits[i].picture.box, expected, DialogBoxArea);
    }
  }
}

TEST_F(CommandsTest, QuitTakesOnlyYOrN) {
  // Enter, Escape, arrow keys, the command's own letter and a space: nine keys that must not
  // answer the question.
  const Key noise[] = {{13, 28}, {27, 1},   {0, 72},   {0, 80},  {0, 75},
                       {0, 77},  {224, 77}, {'q', 16}, {' ', 57}};
  struct Case {
    Key answer;
    bool ends;
  } cases[] = {{{'n', 49}, false}, {{'N', 49}, false}, {{'y', 21}, true}, {{'Y', 21}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer ") + char(c.answer.ascii));
    WatchHost<Seen> host;  // keys only
    // The first key comes after four ticks and the others three apart, so the answer falls on tick
    // 31, behind the nine refused keys.
    uint64_t at = pc.clock.now + Ticks(4);
    for (const Key& k : noise) {
      host.keys.push_back({at, k});
      at += Ticks(3);
    }
    host.keys.push_back({at, c.answer});
    Stamp(ThreeBlocks);
    const Pixels before = PixelsOf(pc.display, WholeScreen);
    pc.host = &host;
    if (c.ends) {
      try {
        QuitQuestion(game);
        // Reached if QuitQuestion returns; a Y has to leave it by throwing ProgramExit.
        ADD_FAILURE() << "the program went on";
      } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
      }
      EXPECT_FALSE(pc.display.graphicsMode);
      EXPECT_TRUE(std::all_of(pc.display.text.chars.begin(), pc.display.text.chars.end(),
                              [](uint8_t ch) { return ch == ' '; }));
      // The exit left text mode, and the next case stamps its board on the graphics screen.
      GraphicsScreen(pc);
    } else {
      QuitQuestion(game);
      const Pixels after = PixelsOf(pc.display, WholeScreen);
      EXPECT_TRUE(after == before) << FirstDifference(after, before, WholeScreen);
    }
    pc.host = nullptr;
    // A noise key taken as the answer would have ended the question at an earlier stamp, tick 4
    // for the first one.
    EXPECT_EQ(pc.clock.now, at) << "answered before the Y or N";
  }
}

TEST_F(CommandsTest, QuitAnsweredYesEndsTheProgram) {
  game.Score = 90000;
  // Typed before the question appears, and it still counts; PauseGame in the next test discards
  // such keys.
  Type('y', 21);
  EXPECT_THROW(QuitQuestion(game), ProgramExit);
  EXPECT_FALSE(pc.display.graphicsMode);
}

TEST_F(CommandsTest, PauseWaitsForAKeyTypedAfterIt) {
  WatchHost<Seen> host;  // keys only
  Type('a', 30);         // typed before the pause: must not end it
  Type(0, 75);
  const uint64_t keyAt = pc.clock.now + Ticks(40);
  host.keys = {{keyAt, Key{'x', 45}}};
  const Pixels before = Run(PauseGame, host, ThreeBlocks);
  // Had either early key counted, the pause would have ended before tick 40.
  EXPECT_EQ(pc.clock.now, keyAt);
  // The two early keys and the one that ended the pause are used up, so none of them reaches play.
  EXPECT_TRUE(pc.keyboard.buffer.empty());
  EXPECT_TRUE(PixelsOf(pc.display, WholeScreen) == before);
}

TEST_F(CommandsTest, SwitchingSoundOnConfirmsAfterTheWait) {
  game.SoundOff = 1;
  WatchHost<Seen> host;  // keys only
  const size_t mark = ToneMark();
  const uint64_t start = pc.clock.now;
  Run(ToggleSound, host, ThreeBlocks);
  const std::vector<Tone> tones = TimedTones(pc, mark);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].freqHz, 200);
  EXPECT_EQ(tones[0].units, 4u);  // 0.2 ticks
  // Two seconds of 18 ticks pass first. SoundOff has to be cleared by then, or the tone would be
  // silent.
  EXPECT_EQ(tones[0].startCycle, start + Ticks(36));
}

TEST_F(CommandsTest, RemovingBlocksKeepsItsPace) {
  struct Case {
    const char* name;
    const std::vector<std::string>* board;
    int removed;
  } cases[] = {{"no block", &NoBlocks, 0}, {"three", &ThreeBlocks, 3}, {"many", &ManyBlocks, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game.Score = 4000;
    game.SoundOff = 0;
    WatchHost<Seen> host = Watching();
    const size_t mark = ToneMark();
    const uint64_t start = pc.clock.now;
    const Pixels before = Run(RemoveBlocks, host, *c.board);
    const std::vector<Tone> tones = TimedTones(pc, mark);
    // The confirmation and the closing tone enclose one tone for each block, so tones[0] is the
    // confirmation and tones[k] belongs to removal k.
    ASSERT_EQ(tones.size(), static_cast<size_t>(c.removed) + 2);

    // A second on each line, the confirmation, the deduction shown a second.
    EXPECT_EQ(tones.front().startCycle, start + Ticks(36));
    EXPECT_EQ(tones.front().units, 4u);
    ASSERT_GE(host.waits.size(), 3u);
    // The third entry begins when the score changes under an unchanged box; entries 0 and 1 cover
    // the 36 ticks before it.
    EXPECT_EQ(host.waits[2].from, start + Ticks(36));
    EXPECT_EQ(host.waits[2].to, start + Ticks(54));
    EXPECT_TRUE(host.waits[2].picture.box == DrawnDialogBox(7, {RemovingText, DeductedText}));
    EXPECT_TRUE(host.waits[2].picture.status == StatusNow(before)) << "the deduction was not shown";

    // Each removal sounds k x 100 Hz for 0.3 ticks, two ticks before its block goes.
    uint64_t removalsFrom = start + Ticks(54);
    for (int k = 1; k <= c.removed; ++k) {
      const Tone& t = tones[k];
      EXPECT_EQ(t.freqHz, 100 * k);
      EXPECT_EQ(t.units, 7u);
      // A lower bound, which leaves room for time spent between removals. The next bound is
      // counted from this tone's real start, so such time does not add up.
      EXPECT_GE(t.startCycle, removalsFrom);
      removalsFrom = t.startCycle + Ticks(2);
    }
    // Then a second, and the closing tone of a tick.
    EXPECT_EQ(tones.back().freqHz, 200);
    EXPECT_EQ(tones.back().units, 22u);
    // An exact stamp, unlike the removals. With no block the loop leaves removalsFrom at tick 54,
    // so the closing tone is due at tick 72.
    EXPECT_EQ(tones.back().startCycle, removalsFrom + Ticks(18));
  }
}

}  // namespace
