// The letter commands of play: each shows its box, does its one thing, and sets the
// GameClock back so that its time does not count.
#include "dialogs/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/status.h"
#include "game_fixture.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace {

constexpr uint64_t Ticks(uint64_t n) { return n * CyclesPerTick; }

constexpr int BoxLeft = 194, BoxTop = 80, BoxRight = 433, BoxBottom = 107;

using Pixels = std::vector<uint8_t>;

Pixels Region(const Machine& m, int x1, int y1, int x2, int y2) {
  Pixels p;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      p.push_back(static_cast<uint8_t>(GetPixel(m.display, PageMain, x, y)));
  return p;
}
Pixels BoxPixels(const Machine& m) { return Region(m, BoxLeft, BoxTop, BoxRight, BoxBottom); }
// The StatusLine above the Board.
Pixels StatusPixels(const Machine& m) { return Region(m, 0, 1, ScreenWidth - 1, 8); }
Pixels AllPixels(const Machine& m) { return Region(m, 0, 0, ScreenWidth - 1, ScreenHeight - 1); }

std::string FirstDifference(const Pixels& a, const Pixels& b, int x1, int y1, int width) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return "differs first at " + std::to_string(x1 + int(i) % width) + "," +
             std::to_string(y1 + int(i) / width);
  return a.size() == b.size() ? "same" : "sizes differ";
}
std::string BoxDifference(const Pixels& a, const Pixels& b) {
  return FirstDifference(a, b, BoxLeft, BoxTop, BoxRight - BoxLeft + 1);
}
std::string ScreenDifference(const Pixels& a, const Pixels& b) {
  return FirstDifference(a, b, 0, 0, ScreenWidth);
}

struct Line {
  std::string text;
  int x, y, fg;
};
// The DialogBox as the commands draw it, on a blank machine.
Pixels DrawnBox(const std::vector<Line>& lines) {
  auto m = std::make_unique<Machine>();
  GraphicsScreen(*m);
  FillBox(*m, BoxLeft, BoxTop, BoxRight, BoxBottom, 7);
  DrawBox(*m, BoxLeft, BoxTop, BoxRight, BoxBottom, 14);
  for (const Line& l : lines) PrintAtPixel(*m, l.text, l.x, l.y, l.fg, 7);
  return BoxPixels(*m);
}

const Line QuitText{" QUIT PROGRAM (Y/N)? ", 235, 89, 4};
const Line PauseText{" GAME PAUSED.... ", 256, 89, 4};
const Line SoundOffText{" SOUND IS OFF ...", 256, 89, 4};
const Line SoundOnText{" SOUND IS ON ... ", 256, 89, 4};
const Line RemovingText{" REMOVING 5 BLOCKS ", 245, 85, 4};
const Line DeductedText{"3000 POINTS DEDUCTED", 241, 96, 1};

struct Wait {
  uint64_t from, to;
  Pixels box, status;
};

// Delivers keys at their stamps and keeps every wait; a wait past `limit` ends the program,
// so an unanswered key wait stops instead of hanging.
class WatchHost : public Host {
 public:
  struct Stamped {
    uint64_t at;
    Key key;
  };
  std::vector<Stamped> keys;
  std::vector<Wait> waits;  // the pictures of the first few only: a long pause has many
  uint64_t limit = UINT64_MAX;

  uint64_t RunUntil(Machine& m, uint64_t until) override {
    uint64_t to = until;
    if (next_ < keys.size() && keys[next_].at <= until) {
      to = std::max(keys[next_].at, m.clock.now);
      KeyDown(m, keys[next_].key, to);
      KeyUp(m, keys[next_].key.scan, to);
      ++next_;
    } else if (until > limit) {
      throw ProgramExit{0, "no key came"};
    }
    constexpr size_t pictured = 16;
    if (waits.size() < pictured)
      waits.push_back({m.clock.now, to, BoxPixels(m), StatusPixels(m)});
    else
      waits.push_back({m.clock.now, to, {}, {}});
    return to;
  }

 private:
  size_t next_ = 0;
};

struct Tone {
  int freqHz;
  uint64_t units;  // 1/22 of a tick
  uint64_t startCycle;
};

std::vector<Tone> TimedTones(const Machine& m, size_t mark) {
  std::vector<Tone> tones;
  for (size_t i = mark; i < m.speaker.timeline.size(); ++i) {
    const ToneSegment& s = m.speaker.timeline[i];
    if (s.freqHz == 0) continue;
    const double units = double(s.endCycle - s.startCycle) * UnitsPerTick / CyclesPerTick;
    tones.push_back({s.freqHz, static_cast<uint64_t>(std::lround(units)), s.startCycle});
  }
  return tones;
}

std::vector<int> Freqs(const std::vector<Tone>& tones) {
  std::vector<int> f;
  for (const Tone& t : tones) f.push_back(t.freqHz);
  return f;
}

int CountOf(const std::vector<std::string>& board, char piece) {
  int n = 0;
  for (const std::string& row : board)
    n += static_cast<int>(std::count(row.begin(), row.end(), piece));
  return n;
}

const std::vector<std::string> ThreeBlocks = {
    "M..G................", "....................", "....B...............", "....................",
    "..........1.........", "....................", "...............B....", "....................",
    "..H.......$.........", "....................", "......G............2", "B...................",
};
const std::vector<std::string> NoBlocks = {
    "M..G................", "....................", "....................", "....................",
    "..........1.........", "....................", "....................", "....................",
    "..H.......$.........", "....................", "......G............2", "....................",
};
const std::vector<std::string> ManyBlocks = {
    "M..G..BBBBBB........", "BBBBBB..............", "....BBBB......BB....", "........1...........",
    "..........BBBB......", "BB..................", "...............BBB..", ".......BBBBB........",
    "..H.......$.........", "....BB..............", "......G............2", "BBB...........BBB...",
};

using Command = void (*)(Game&);

class CommandsTest : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Play starts on no particular tick or second.
    WaitTicks(pc, 23);
    game.Level = 2;
    game.GoldCount = 5;
    game.Score = 5000;
  }

  // Draws the board and the StatusLine, runs the command on the host and returns how the
  // screen looked before.
  Pixels Run(Command command, WatchHost& host, const std::vector<std::string>& board) {
    Stamp(board);
    ShowGoldAndScore(game);
    const Pixels before = AllPixels(pc);
    pc.host = &host;
    command(game);
    pc.host = nullptr;
    return before;
  }

  // The StatusLine of `before` redrawn with the game's present gold and score.
  Pixels StatusNow(const Pixels& before) {
    auto m = std::make_unique<Machine>();
    GraphicsScreen(*m);
    for (int y = 1; y <= 8; ++y)
      for (int x = 0; x < ScreenWidth; ++x)
        SetPixel(m->display, PageMain, x, y, before[y * ScreenWidth + x]);
    Game g{*m};
    g.GoldCount = game.GoldCount;
    g.Score = game.Score;
    ShowGoldAndScore(g);
    return StatusPixels(*m);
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
    WatchHost host;
    if (c.keyAfterTicks) host.keys = {{start + Ticks(c.keyAfterTicks), c.key}};
    Run(c.command, host, ThreeBlocks);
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
    WatchHost host;
    for (size_t i = 0; i < c.keys.size(); ++i)
      host.keys.push_back({pc.clock.now + Ticks(5 + 3 * i), c.keys[i]});
    const size_t mark = ToneMark();
    Stamp(*c.board);
    const std::vector<std::string> boardBefore = Board();
    const Pixels before = Run(c.command, host, *c.board);
    const std::vector<std::string> boardAfter = Board();

    EXPECT_EQ(game.SoundOff, c.soundOffAfter);
    EXPECT_EQ(game.Score, c.scoreAfter);
    EXPECT_EQ(Freqs(TimedTones(pc, mark)), c.tones);
    // Only blocks went, and each left an empty Cell.
    EXPECT_EQ(CountOf(boardAfter, 'B'), CountOf(boardBefore, 'B') - c.blocksRemoved);
    for (size_t row = 0; row < boardBefore.size(); ++row)
      for (size_t col = 0; col < boardBefore[row].size(); ++col) {
        const char was = boardBefore[row][col], is = boardAfter[row][col];
        if (was != is) {
          EXPECT_TRUE(was == 'B' && is == '.') << "cell " << col + 1 << "," << row + 1;
        }
        if (was == 'B' && is == '.') {
          for (int dy = 0; dy < CellHeight; ++dy)
            for (int dx = 0; dx < CellWidth; ++dx)
              ASSERT_EQ(ReadPixel(pc, ColumnX[col + 1] + dx, RowY[row + 1] + dy), 0)
                  << "cell " << col + 1 << "," << row + 1 << " not blank";
        }
      }
    // Nothing else on the screen changed but the StatusLine's score.
    if (c.blocksRemoved == 0) {
      Pixels after = AllPixels(pc), expected = before;
      const Pixels status = StatusNow(before);
      std::copy(status.begin(), status.end(), expected.begin() + ScreenWidth);
      EXPECT_TRUE(after == expected) << ScreenDifference(after, expected);
    }
    EXPECT_TRUE(StatusPixels(pc) == StatusNow(before)) << "the StatusLine shows an old score";
  }
}

TEST_F(CommandsTest, EachCommandShowsItsBox) {
  struct Case {
    const char* name;
    Command command;
    int soundOff;
    bool readsKey;
    std::vector<std::vector<Line>> boxes;  // during the first waits, in order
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
    WatchHost host;
    if (c.readsKey) host.keys = {{pc.clock.now + Ticks(10), Key{'N', 49}}};
    Run(c.command, host, ThreeBlocks);
    ASSERT_GE(host.waits.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      const Pixels expected = DrawnBox(c.boxes[i]);
      EXPECT_TRUE(host.waits[i].box == expected)
          << "wait " << i << " " << BoxDifference(host.waits[i].box, expected);
    }
  }
}

TEST_F(CommandsTest, QuitTakesOnlyYOrN) {
  const Key noise[] = {{13, 28}, {27, 1},   {0, 72},   {0, 80},  {0, 75},
                       {0, 77},  {224, 77}, {'q', 16}, {' ', 57}};
  struct Case {
    Key answer;
    bool ends;
  } cases[] = {{{'n', 49}, false}, {{'N', 49}, false}, {{'y', 21}, true}, {{'Y', 21}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("answer ") + char(c.answer.ascii));
    WatchHost host;
    uint64_t at = pc.clock.now + Ticks(4);
    for (const Key& k : noise) {
      host.keys.push_back({at, k});
      at += Ticks(3);
    }
    host.keys.push_back({at, c.answer});
    Stamp(ThreeBlocks);
    const Pixels before = AllPixels(pc);
    pc.host = &host;
    if (c.ends) {
      try {
        QuitQuestion(game);
        ADD_FAILURE() << "the program went on";
      } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
      }
      EXPECT_FALSE(pc.display.graphicsMode);
      EXPECT_TRUE(std::all_of(pc.display.text.chars.begin(), pc.display.text.chars.end(),
                              [](uint8_t ch) { return ch == ' '; }));
      GraphicsScreen(pc);
    } else {
      QuitQuestion(game);
      const Pixels after = AllPixels(pc);
      EXPECT_TRUE(after == before) << ScreenDifference(after, before);
    }
    pc.host = nullptr;
    EXPECT_EQ(pc.clock.now, at) << "answered before the Y or N";
  }
}

TEST_F(CommandsTest, QuitAnsweredYesEndsTheProgram) {
  game.Score = 90000;
  Type('y', 21);
  EXPECT_THROW(QuitQuestion(game), ProgramExit);
  EXPECT_FALSE(pc.display.graphicsMode);
}

TEST_F(CommandsTest, PauseWaitsForAKeyTypedAfterIt) {
  WatchHost host;
  Type('a', 30);  // typed before the pause: must not end it
  Type(0, 75);
  const uint64_t keyAt = pc.clock.now + Ticks(40);
  host.keys = {{keyAt, Key{'x', 45}}};
  const Pixels before = Run(PauseGame, host, ThreeBlocks);
  EXPECT_EQ(pc.clock.now, keyAt);
  EXPECT_TRUE(pc.keyboard.buffer.empty());
  EXPECT_TRUE(AllPixels(pc) == before);
}

TEST_F(CommandsTest, SwitchingSoundOnConfirmsAfterTheWait) {
  game.SoundOff = 1;
  WatchHost host;
  const size_t mark = ToneMark();
  const uint64_t start = pc.clock.now;
  Run(ToggleSound, host, ThreeBlocks);
  const std::vector<Tone> tones = TimedTones(pc, mark);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_EQ(tones[0].freqHz, 200);
  EXPECT_EQ(tones[0].units, 4u);  // 0.2 ticks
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
    WatchHost host;
    const size_t mark = ToneMark();
    const uint64_t start = pc.clock.now;
    const Pixels before = Run(RemoveBlocks, host, *c.board);
    const std::vector<Tone> tones = TimedTones(pc, mark);
    ASSERT_EQ(tones.size(), static_cast<size_t>(c.removed) + 2);

    // A second on each line, the confirmation, the deduction shown a second.
    EXPECT_EQ(tones.front().startCycle, start + Ticks(36));
    EXPECT_EQ(tones.front().units, 4u);
    ASSERT_GE(host.waits.size(), 3u);
    EXPECT_EQ(host.waits[2].from, start + Ticks(36));
    EXPECT_EQ(host.waits[2].to, start + Ticks(54));
    EXPECT_TRUE(host.waits[2].box == DrawnBox({RemovingText, DeductedText}));
    EXPECT_TRUE(host.waits[2].status == StatusNow(before)) << "the deduction was not shown";

    // Each removal sounds k x 100 Hz for 0.3 ticks, two ticks before its block goes.
    uint64_t removalsFrom = start + Ticks(54);
    for (int k = 1; k <= c.removed; ++k) {
      const Tone& t = tones[k];
      EXPECT_EQ(t.freqHz, 100 * k);
      EXPECT_EQ(t.units, 7u);
      EXPECT_GE(t.startCycle, removalsFrom);
      removalsFrom = t.startCycle + Ticks(2);
    }
    // Then a second, and the closing tone of a tick.
    EXPECT_EQ(tones.back().freqHz, 200);
    EXPECT_EQ(tones.back().units, 22u);
    EXPECT_EQ(tones.back().startCycle, removalsFrom + Ticks(18));
  }
}

}  // namespace
