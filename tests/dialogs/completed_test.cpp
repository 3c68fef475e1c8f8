// The level map between levels: the chambers lit one by one with their tones, the wait for a
// key typed after the painting, the reset for the next level, and game over after the tenth.
#include "dialogs/completed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/status.h"
#include "dialogs/levelmap.h"
#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/stop.h"
#include "runtime/sound.h"
#include "runtime/text.h"
#include "screen_checks.h"
#include "test_hosts.h"
#include "timed_tones.h"

namespace {

// What the screen shows during one wait: which page, and the main page's pixels.
struct Shown {
  int32_t shownPage = PageMain;
  Pixels main;
  bool operator==(const Shown&) const = default;
};

// Keys at their stamps and a picture a change of the screen; a wait of a minute with no key
// ends the program.
WatchHost<Shown> Watching() {
  WatchHost<Shown> host;
  host.look = [](const Machine& m) {
    return Shown{m.display.shownPage, PixelsOf(m.display, WholeScreen)};
  };
  host.mergeSame = true;
  host.limit = 60 * PitHz;
  return host;
}

// Lighting starts after 2 s on the completion text and 2 s on the bare map; each chamber then
// takes 4 ticks, and the finished map stands 2 s before the prompt.
constexpr uint64_t OpeningToneTick = 72;
constexpr uint64_t PromptTick(int level) { return OpeningToneTick + 4 * level + 36; }

// The map of a run that lit chambers 1 to `lit`, and what else stands on it.
const Pixels& ExpectedMap(int lit, bool prompt) {
  static std::map<std::pair<int, bool>, Pixels> made;
  auto [at, fresh] = made.try_emplace({lit, prompt});
  if (fresh) {
    auto m = std::make_unique<Machine>();
    GraphicsScreen(*m);
    EXPECT_EQ(LoadPicture(*m, "DELVORIX.OV1", 0, 0), 0);
    for (int k = 1; k <= lit; ++k) FloodFill(*m, LevelMapPoints[k].x, LevelMapPoints[k].y, 15, 0);
    if (prompt) PrintAt(*m, "< PRESS ANY KEY FOR NEXT LEVEL >", 24, 26, 1, 7);
    at->second = PixelsOf(m->display, WholeScreen);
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
    before = PixelsOf(pc.display, WholeScreen);
  }

  Stage Run(WatchHost<Shown>& host) {
    pc.host = &host;
    const Stage next = LevelCompleted(game);
    pc.host = nullptr;
    return next;
  }

  Pixels before;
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
    WatchHost<Shown> host = Watching();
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
    const Shown& reading = host.At(t0 + PitHz).picture;
    EXPECT_EQ(reading.shownPage, PageAux);
    EXPECT_TRUE(reading.main == ExpectedMap(0, false))
        << FirstDifference(reading.main, ExpectedMap(0, false), WholeScreen);
    const Shown& bare = host.At(t0 + 3 * PitHz).picture;
    EXPECT_EQ(bare.shownPage, PageMain);
    EXPECT_TRUE(bare.main == ExpectedMap(0, false));
    // Chamber k is lit during the 4 ticks before its tone.
    for (int k = 1; k <= c.level; ++k) {
      const Shown& s = host.At(t0 + Ticks(OpeningToneTick + 4 * k - 2)).picture;
      EXPECT_TRUE(s.main == ExpectedMap(k, false))
          << "chamber " << k << " " << FirstDifference(s.main, ExpectedMap(k, false), WholeScreen);
    }
    const Wait<Shown>& waiting = host.At(keyAt - 1);
    EXPECT_EQ(waiting.from, t0 + Ticks(PromptTick(c.level))) << "the prompt came at another time";
    EXPECT_TRUE(waiting.picture.main == ExpectedMap(c.level, true))
        << FirstDifference(waiting.picture.main, ExpectedMap(c.level, true), WholeScreen);
    EXPECT_EQ(waiting.picture.shownPage, PageMain);

    // The completion text stays on the other page, with the level's leading blank.
    auto text = std::make_unique<Machine>();
    GraphicsScreen(*text);
    PrintAt(*text, " LEVEL " + std::to_string(c.level) + " COMPLETED ", 12, 28, 4, 15);
    const Pixels aux = PixelsOf(pc.display, WholeScreen, PageAux);
    const Pixels line = PixelsOf(text->display, WholeScreen);
    for (int y = 88; y < 96; ++y)
      for (int x = 27 * 8; x < 27 * 8 + 19 * 8; ++x)
        ASSERT_EQ(PixelAt(aux, x, y), PixelAt(line, x, y)) << x << "," << y;
  }
}

TEST_F(LevelCompletedTest, AfterTheTenthLevelGoesStraightToGameOverOnTheMap) {
  game.Level = 10;
  game.GoldCount = 12;
  const size_t mark = ToneMark();
  WatchHost<Shown> host = Watching();  // no keys: a key wait would end the program
  EXPECT_EQ(Run(host), Stage::GameOver);
  EXPECT_EQ(game.EndReason, 3);
  EXPECT_EQ(pc.clock.now, Ticks(PromptTick(10)));
  const Pixels map = PixelsOf(pc.display, WholeScreen);
  EXPECT_TRUE(map == ExpectedMap(10, false))
      << FirstDifference(map, ExpectedMap(10, false), WholeScreen);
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
  const Pixels aux = PixelsOf(pc.display, WholeScreen, PageAux);
  const Pixels line = PixelsOf(text->display, WholeScreen);
  for (int y = 88; y < 96; ++y)
    for (int x = 27 * 8; x < 47 * 8; ++x)
      ASSERT_EQ(PixelAt(aux, x, y), PixelAt(line, x, y)) << x << "," << y;
}

TEST_F(LevelCompletedTest, KeysPressedDuringThePaintingAreDiscarded) {
  game.Level = 3;
  WatchHost<Shown> host = Watching();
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
  WatchHost<Shown> host = Watching();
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
      SetPixel(expected->display, PageMain, x, y, PixelAt(before, x, y));
  Game shown{*expected};
  shown.Score = 7340;
  ShowGoldAndScore(shown);
  PrintAtPixel(*expected, "TIME 0:00", 500, 1, 4, 7);
  const Pixels after = PixelsOf(pc.display, WholeScreen);
  const Pixels wanted = PixelsOf(expected->display, WholeScreen);
  EXPECT_TRUE(after == wanted) << FirstDifference(after, wanted, WholeScreen);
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

    WatchHost<Shown> loudHost = Watching(), quietHost = Watching();
    loudHost.keys = quietHost.keys = {{keyAt, Key{'k', 37}}};
    const Stage loudNext = Run(loudHost);
    quiet->host = &quietHost;
    const Stage quietNext = LevelCompleted(quietGame);
    quiet->host = nullptr;

    EXPECT_EQ(quietNext, loudNext);
    EXPECT_EQ(TimedTones(pc, mark).size(), static_cast<size_t>(c.level) + 1);
    EXPECT_TRUE(TimedTones(*quiet, mark).empty());
    EXPECT_EQ(quiet->clock.now, pc.clock.now);
    EXPECT_TRUE(PixelsOf(quiet->display, WholeScreen) == PixelsOf(pc.display, WholeScreen));
    const auto &loud = loudHost.waits, &silent = quietHost.waits;
    ASSERT_EQ(silent.size(), loud.size());
    for (size_t i = 0; i < loud.size(); ++i) {
      EXPECT_EQ(silent[i].from, loud[i].from) << "picture " << i;
      EXPECT_EQ(silent[i].picture.shownPage, loud[i].picture.shownPage) << "picture " << i;
      EXPECT_TRUE(silent[i].picture.main == loud[i].picture.main) << "picture " << i;
    }
  }
}

}  // namespace
