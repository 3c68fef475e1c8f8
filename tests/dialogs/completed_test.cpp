// The level map between levels: the chambers lit one by one with their tones, the wait for a
// key typed after the painting, the reset for the next level, and game over after the tenth.
#include "dialogs/completed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/status.h"
#include "dialogs/levelmap.h"
#include "game_fixture.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/stop.h"
#include "platform/text.h"

namespace {

constexpr uint64_t Ticks(uint64_t n) { return n * CyclesPerTick; }

// A page as the display holds it: the bytes of its four planes.
using Screen = std::vector<uint8_t>;

Screen Snapshot(const Machine& m, int32_t page = PageMain) {
  Screen s;
  s.reserve(4 * PageBytes);
  for (const auto& plane : m.display.planes)
    for (int i = 0; i < PageBytes; ++i) s.push_back(plane[(page + i) & (PlaneBytes - 1)]);
  return s;
}

int PixelOf(const Screen& s, int x, int y) {
  const size_t at = static_cast<size_t>(BytesPerRow * y + x / 8);
  int colour = 0;
  for (int p = 0; p < 4; ++p) colour |= ((s[p * PageBytes + at] >> (7 - x % 8)) & 1) << p;
  return colour;
}

std::string FirstDifference(const Screen& a, const Screen& b) {
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      if (PixelOf(a, x, y) != PixelOf(b, x, y))
        return "differs first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
               std::to_string(PixelOf(a, x, y)) + " against " + std::to_string(PixelOf(b, x, y));
  return "same";
}

// What the main page looks like at one moment of the sequence.
struct Seen {
  uint64_t from = 0, to = 0;  // the wait it was seen in
  int32_t shownPage = PageMain;
  Screen main;
};

// Delivers keys at their stamps and keeps what the screen showed during every wait; a wait
// past `limit` ends the program, so an unanswered key wait stops instead of hanging.
class WatchHost : public Host {
 public:
  struct Stamped {
    uint64_t at;
    Key key;
  };
  std::vector<Stamped> keys;
  std::vector<Seen> seen;
  uint64_t limit = 60 * PitHz;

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
    if (seen.empty() || seen.back().main != Snapshot(m) ||
        seen.back().shownPage != m.display.shownPage)
      seen.push_back({m.clock.now, to, m.display.shownPage, Snapshot(m)});
    else
      seen.back().to = to;
    return to;
  }

  // The screen as it stood at emulated time `at`.
  const Seen& At(uint64_t at) const {
    for (const Seen& s : seen)
      if (s.from <= at && at < s.to) return s;
    ADD_FAILURE() << "no wait spans cycle " << at;
    static const Seen none;
    return none;
  }

 private:
  size_t next_ = 0;
};

struct Tone {
  int freqHz;
  uint64_t units;  // 1/22 of a tick
  uint64_t startCycle;
  bool operator==(const Tone&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Tone& t) {
  return out << t.freqHz << " Hz " << t.units << "/22 at tick " << t.startCycle / CyclesPerTick
             << "+" << t.startCycle % CyclesPerTick;
}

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

// Lighting starts after 2 s on the completion text and 2 s on the bare map; each chamber then
// takes 4 ticks, and the finished map stands 2 s before the prompt.
constexpr uint64_t OpeningToneTick = 72;
constexpr uint64_t PromptTick(int level) { return OpeningToneTick + 4 * level + 36; }

// The map of a run that lit chambers 1 to `lit`, and what else stands on it.
const Screen& ExpectedMap(int lit, bool prompt) {
  static std::map<std::pair<int, bool>, Screen> made;
  auto [at, fresh] = made.try_emplace({lit, prompt});
  if (fresh) {
    auto m = std::make_unique<Machine>();
    GraphicsScreen(*m);
    EXPECT_EQ(LoadPicture(*m, "DELVORIX.OV1", 0, 0), 0);
    for (int k = 1; k <= lit; ++k) FloodFill(*m, LevelMapPoints[k].x, LevelMapPoints[k].y, 15, 0);
    if (prompt) PrintAt(*m, "< PRESS ANY KEY FOR NEXT LEVEL >", 24, 26, 1, 7);
    at->second = Snapshot(*m);
  }
  return at->second;
}

class LevelCompletedTest : public GameFixture {
 protected:
  // The game loads the map by its bare name from its own folder.
  static void SetUpTestSuite() { std::filesystem::current_path(DELVORIX_BUILD_DIR); }

  void SetUp() override {
    GameFixture::SetUp();
    // As the main loop leaves it: the Board blanked, the StatusLine of the level just played.
    Stamp({});
    game.GoldCount = 12;
    game.Score = 7340;
    ShowGoldAndScore(game);
    PrintAtPixel(pc, "TIME 1:27", 500, 1, 4, 7);
    before = Snapshot(pc);
  }

  Stage Run(WatchHost& host) {
    pc.host = &host;
    const Stage next = LevelCompleted(game);
    pc.host = nullptr;
    return next;
  }

  Screen before;
};

TEST_F(LevelCompletedTest, LightsOneChamberPerLevelDoneWithRisingTones) {
  struct Case {
    int level;
    std::vector<std::pair<int, uint64_t>> tones;  // Hz and units, after the 500 Hz opening
  } cases[] = {
      {1, {{100, 2}}},
      {2, {{100, 2}, {100, 4}}},
      {3, {{100, 2}, {100, 4}, {200, 4}}},
      {9,
       {{100, 2}, {100, 4}, {200, 4}, {300, 4}, {400, 4}, {500, 4}, {600, 4}, {700, 4}, {800, 4}}},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE("after level " + std::to_string(c.level));
    game.Level = static_cast<int16_t>(c.level);
    const size_t mark = ToneMark();
    const uint64_t t0 = pc.clock.now;  // each case starts where the last one's key came
    ASSERT_EQ(t0 % CyclesPerTick, 0u);
    WatchHost host;
    const uint64_t keyAt = t0 + Ticks(PromptTick(c.level) + 10);
    host.keys = {{keyAt, Key{' ', 57}}};

    EXPECT_EQ(Run(host), Stage::LevelSetUp);
    EXPECT_EQ(pc.clock.now, keyAt);

    std::vector<Tone> expected{{500, 7, t0 + Ticks(OpeningToneTick)}};
    for (size_t k = 1; k <= c.tones.size(); ++k)
      expected.push_back(
          {c.tones[k - 1].first, c.tones[k - 1].second, t0 + Ticks(OpeningToneTick + 4 * k)});
    EXPECT_EQ(TimedTones(pc, mark), expected);

    // The completion text on the other page first, the map being loaded out of sight.
    const Seen& reading = host.At(t0 + PitHz);
    EXPECT_EQ(reading.shownPage, PageAux);
    EXPECT_TRUE(reading.main == ExpectedMap(0, false))
        << FirstDifference(reading.main, ExpectedMap(0, false));
    const Seen& bare = host.At(t0 + 3 * PitHz);
    EXPECT_EQ(bare.shownPage, PageMain);
    EXPECT_TRUE(bare.main == ExpectedMap(0, false));
    // Chamber k is lit during the 4 ticks before its tone.
    for (int k = 1; k <= c.level; ++k) {
      const Seen& s = host.At(t0 + Ticks(OpeningToneTick + 4 * k - 2));
      EXPECT_TRUE(s.main == ExpectedMap(k, false))
          << "chamber " << k << " " << FirstDifference(s.main, ExpectedMap(k, false));
    }
    const Seen& waiting = host.At(keyAt - 1);
    EXPECT_EQ(waiting.from, t0 + Ticks(PromptTick(c.level))) << "the prompt came at another time";
    EXPECT_TRUE(waiting.main == ExpectedMap(c.level, true))
        << FirstDifference(waiting.main, ExpectedMap(c.level, true));
    EXPECT_EQ(waiting.shownPage, PageMain);

    // The completion text stays on the other page, with the level's leading blank.
    auto text = std::make_unique<Machine>();
    GraphicsScreen(*text);
    PrintAt(*text, " LEVEL " + std::to_string(c.level) + " COMPLETED ", 12, 28, 4, 15);
    const Screen aux = Snapshot(pc, PageAux), line = Snapshot(*text);
    for (int y = 88; y < 96; ++y)
      for (int x = 27 * 8; x < 27 * 8 + 19 * 8; ++x)
        ASSERT_EQ(PixelOf(aux, x, y), PixelOf(line, x, y)) << x << "," << y;
  }
}

TEST_F(LevelCompletedTest, AfterTheTenthLevelGoesStraightToGameOverOnTheMap) {
  game.Level = 10;
  game.GoldCount = 12;
  const size_t mark = ToneMark();
  WatchHost host;  // no keys: a key wait would end the program
  EXPECT_EQ(Run(host), Stage::GameOver);
  EXPECT_EQ(game.EndReason, 3);
  EXPECT_EQ(pc.clock.now, Ticks(PromptTick(10)));
  const Screen map = Snapshot(pc);
  EXPECT_TRUE(map == ExpectedMap(10, false)) << FirstDifference(map, ExpectedMap(10, false));
  EXPECT_EQ(pc.display.shownPage, PageMain);
  EXPECT_EQ(game.GoldCount, 12) << "the level's reset is not for a game that ends";

  const std::vector<Tone> tones = TimedTones(pc, mark);
  ASSERT_EQ(tones.size(), 11u);
  for (int k = 1; k <= 10; ++k)
    EXPECT_EQ(tones[k].freqHz, LevelMapPoints[k].freqHz) << "chamber " << k;
  // " LEVEL 10 COMPLETED ": twenty characters from column 28.
  auto text = std::make_unique<Machine>();
  GraphicsScreen(*text);
  PrintAt(*text, " LEVEL 10 COMPLETED ", 12, 28, 4, 15);
  const Screen aux = Snapshot(pc, PageAux), line = Snapshot(*text);
  for (int y = 88; y < 96; ++y)
    for (int x = 27 * 8; x < 47 * 8; ++x)
      ASSERT_EQ(PixelOf(aux, x, y), PixelOf(line, x, y)) << x << "," << y;
}

TEST_F(LevelCompletedTest, KeysPressedDuringThePaintingAreDiscarded) {
  game.Level = 3;
  WatchHost host;
  const uint64_t painting = Ticks(OpeningToneTick + 5), meant = Ticks(PromptTick(3) + 30);
  host.keys = {{painting, Key{'a', 30}}, {painting + Ticks(3), Key{0, 77}}, {meant, Key{13, 28}}};
  EXPECT_EQ(Run(host), Stage::LevelSetUp);
  EXPECT_EQ(pc.clock.now, meant) << "a key from the painting ended the wait";
  EXPECT_TRUE(pc.keyboard.buffer.empty());
}

TEST_F(LevelCompletedTest, ResetsTheLevelStateAndRestoresTheScreen) {
  game.Level = 4;
  game.Men = 5;
  game.MenLost = 3;
  game.SoundOff = 1;
  game.Creature1Steps = 7;
  game.Creature2Steps = 9;
  game.HazardsOn = 1;
  game.Creature1Gone = game.Creature2Gone = 1;
  game.EndReason = 2;
  WatchHost host;
  host.keys = {{Ticks(PromptTick(4) + 1), Key{'n', 49}}};
  EXPECT_EQ(Run(host), Stage::LevelSetUp);

  struct Field {
    const char* name;
    double value, expected;
  } fields[] = {
      {"GoldCount", double(game.GoldCount), 0},
      {"Creature1Steps", double(game.Creature1Steps), 0},
      {"Creature2Steps", double(game.Creature2Steps), 0},
      {"HazardsOn", double(game.HazardsOn), 0},
      {"Creature1Gone", double(game.Creature1Gone), 0},
      {"Creature2Gone", double(game.Creature2Gone), 0},
      {"EndReason", double(game.EndReason), 0},
      {"Score", game.Score, 7340},
      {"Level", double(game.Level), 4},
      {"Men", double(game.Men), 5},
      {"MenLost", double(game.MenLost), 3},
      {"SoundOff", double(game.SoundOff), 1},
  };
  for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;

  // The screen as before, but GOLD back at 0 and the clock at 0:00.
  auto expected = std::make_unique<Machine>();
  GraphicsScreen(*expected);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      SetPixel(expected->display, PageMain, x, y, PixelOf(before, x, y));
  Game shown{*expected};
  shown.Score = 7340;
  ShowGoldAndScore(shown);
  PrintAtPixel(*expected, "TIME 0:00", 500, 1, 4, 7);
  const Screen after = Snapshot(pc), wanted = Snapshot(*expected);
  EXPECT_TRUE(after == wanted) << FirstDifference(after, wanted);
  EXPECT_FALSE(after == before) << "the StatusLine was not redrawn";
}

TEST_F(LevelCompletedTest, SoundOffKeepsTheTimeAndThePictures) {
  struct Case {
    int level;
  } cases[] = {{1}, {6}, {10}};
  for (const Case& c : cases) {
    SCOPED_TRACE("after level " + std::to_string(c.level));
    SetUp();
    // Two machines in the same state, down to the display's frame, one with sound off.
    auto quiet = std::make_unique<Machine>(pc);
    Game quietGame{*quiet};
    for (Game* g : {&game, &quietGame}) {
      g->Level = static_cast<int16_t>(c.level);
      g->GoldCount = 12;
      g->Score = 7340;
    }
    quietGame.SoundOff = 1;
    const size_t mark = ToneMark();
    const uint64_t keyAt = pc.clock.now + Ticks(PromptTick(c.level) + 4);

    WatchHost loudHost, quietHost;
    loudHost.keys = quietHost.keys = {{keyAt, Key{'k', 37}}};
    const Stage loudNext = Run(loudHost);
    quiet->host = &quietHost;
    const Stage quietNext = LevelCompleted(quietGame);
    quiet->host = nullptr;

    EXPECT_EQ(quietNext, loudNext);
    EXPECT_EQ(TimedTones(pc, mark).size(), static_cast<size_t>(c.level) + 1);
    EXPECT_TRUE(TimedTones(*quiet, mark).empty());
    EXPECT_EQ(quiet->clock.now, pc.clock.now);
    EXPECT_TRUE(Snapshot(*quiet) == Snapshot(pc));
    const std::vector<Seen>&loud = loudHost.seen, &silent = quietHost.seen;
    ASSERT_EQ(silent.size(), loud.size());
    for (size_t i = 0; i < loud.size(); ++i) {
      EXPECT_EQ(silent[i].from, loud[i].from) << "picture " << i;
      EXPECT_EQ(silent[i].shownPage, loud[i].shownPage) << "picture " << i;
      EXPECT_TRUE(silent[i].main == loud[i].main) << "picture " << i;
    }
  }
}

}  // namespace
