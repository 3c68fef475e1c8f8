// The games' history: counted from the running game's state as the host sees it between the
// game's steps, kept in a file of its own that a damaged copy or a link cannot hurt.
#include "host/files/stats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "shell/dump.h"
#include "shell/startup.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Show(const PlayStats& s) { return StatsText(s); }

TEST(StatsFile, ReadsWhatItWritesAndPassesOverWhatItCannotRead) {
  PlayStats all;
  all.games = 12;
  all.levels = 30;
  all.furthest = 7;
  all.menLost = 41;
  all.outOfTime = 3;
  all.outOfMen = 8;
  all.allLevels = 1;
  all.best = 123456;
  all.bestAssisted = 99;
  all.playedSeconds = 7325;
  PlayStats games;
  games.games = 5;
  const struct Case {
    const char* name;
    std::string text;
    PlayStats want;
  } cases[] = {
      {"all of it", StatsText(all), all},
      {"nothing", "", {}},
      {"spaces and Windows line ends", " games = 5 \r\n", games},
      {"negative, too large, not numbers",
       "games=-1\nmen_lost=99999999999999999999\nbest_score=1e6\nlevels_completed=\n",
       {}},
      {"a bad line keeps what came before", "games=5\ngames=five\n", games},
      {"unknown names, no =, binary", "Games=3\nscore\n\x01\xff=\x80\ngames=5\n", games},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(ParseStats(c.text)), Show(c.want)) << c.name;
}

TEST(StatsFile, SavedByRenamingANewFileOverTheOldNeverThroughALink) {
  const TempFolder folder("stats");
  PlayStats s;
  s.games = 2;
  const std::string path = (folder.path() / "delvorix-stats.txt").string();
  ASSERT_TRUE(SaveStats(path, s));
  EXPECT_EQ(Show(LoadStats(path)), Show(s));
  // A link where the file goes: the link is replaced, what it points at is left alone.
  const fs::path victim = folder.path() / "victim.txt";
  WriteBytes(victim, "precious\n");
  fs::remove(path);
  fs::create_symlink(victim, path);
  s.games = 3;
  ASSERT_TRUE(SaveStats(path, s));
  EXPECT_EQ(ReadBytes(victim), "precious\n");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(Show(LoadStats(path)), Show(s));
  // Nothing else left beside them.
  int files = 0;
  for ([[maybe_unused]] const auto& f : fs::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 2);
  // No folder to write in: it says so, and leaves nothing.
  std::string why;
  EXPECT_FALSE(SaveStats((folder.path() / "missing" / "stats.txt").string(), s, &why));
  EXPECT_NE(why.find("missing/stats.txt"), std::string::npos) << why;
  // Damaged or far too large: a new history, and word of it only for the large one.
  WriteBytes(path, std::string(20000, 'x'));
  why.clear();
  EXPECT_EQ(Show(LoadStats(path, &why)), Show({}));
  EXPECT_NE(why.find("too large"), std::string::npos) << why;
  why.clear();
  EXPECT_EQ(Show(LoadStats((folder.path() / "none.txt").string(), &why)), Show({}));
  EXPECT_EQ(why, "");
}

// The state as RunningGameState gives it, the values the history reads.
std::string State(int level, int menLost, int endReason, int score) {
  return "Score=" + std::to_string(score) + "\nLevel=" + std::to_string(level) +
         "\nMen=8\nEndReason=" + std::to_string(endReason) +
         "\nMenLost=" + std::to_string(menLost) + "\nboard\n";
}

TEST(StatsWatch, ARewoundLossOrLevelCountsOnceAndAGameEndsAsItLastEnded) {
  StatsWatch watch;
  uint64_t now = 0;
  const auto at = [&](double seconds) { return now = static_cast<uint64_t>(seconds * PitHz); };
  EXPECT_FALSE(watch.Watch(std::nullopt, at(0), false));
  watch.Watch(State(0, 0, 0, 0), at(5), false);  // the title: no game yet
  EXPECT_FALSE(watch.changed());
  watch.Watch(State(1, 0, 0, 0), at(10), false);
  watch.Watch(State(1, 1, 0, 100), at(20), false);
  watch.Watch(State(2, 1, 0, 500), at(40), false);  // level 1 completed
  // Rewound into level 1 and back: no second loss, no second level.
  watch.WentBack();
  watch.Watch(State(1, 0, 0, 0), at(15), true);
  watch.Watch(State(1, 1, 0, 100), at(25), true);
  watch.Watch(State(2, 1, 0, 500), at(45), true);
  watch.Watch(State(2, 3, 0, 700), at(70), true);
  EXPECT_TRUE(watch.Watch(State(2, 8, 2, 900), at(80), true));  // no men left
  // Rewound past the end, and the time ran out instead, with more: the game ends once.
  watch.WentBack();
  watch.Watch(State(2, 7, 0, 900), at(75), true);
  EXPECT_TRUE(watch.Watch(State(2, 7, 1, 1200), at(90), true));
  EXPECT_FALSE(watch.Watch(State(2, 7, 1, 1200), at(95), true));  // the same end, seen again
  // Another game, with no wait at level 0 between the two.
  watch.Watch(State(1, 0, 0, 0), at(101), false);
  EXPECT_TRUE(watch.Watch(State(1, 0, 3, 50), at(102), false));  // every level done
  PlayStats want;
  want.games = 2;
  want.levels = 2;  // level 1 of the first game, and the last of the second
  want.furthest = 2;
  want.menLost = 8;
  want.outOfTime = 1;
  want.allLevels = 1;
  want.best = 50;
  want.bestAssisted = 1200;
  // Every moment played forward, what was played again after a rewind too: 10 s to 40 s,
  // 15 s to 80 s, 75 s to 90 s, 101 s to 102 s.
  want.playedSeconds = 30 + 65 + 15 + 1;
  EXPECT_EQ(Show(watch.stats()), Show(want));
  EXPECT_TRUE(watch.changed());
}

// The real program, headless, keeping its history as a window would.
class StatsHost : public Host {
 public:
  StatsHost(const std::string& script, PlayStats start)
      : keys_(script), watch_(start), gamesBefore_(start.games) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    // The second game is played with the assists, as a rewound or loaded one is.
    watch_.Watch(RunningGameState(m), m.clock.now, watch_.stats().games > gamesBefore_);
    return keys_.RunUntil(m, until);
  }
  const StatsWatch& watch() const { return watch_; }

 private:
  ScriptHost keys_;
  StatsWatch watch_;
  int64_t gamesBefore_;
};

TEST(StatsWatch, TwoHeadlessGamesToTheTimeLimit) {
  const TempFolder folder("stats-games");
  for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder.path() / name);
  // What an earlier session left, which the games add to.
  PlayStats before;
  before.games = 1;
  before.best = 10;
  before.playedSeconds = 100;
  // The first game takes two gold pieces and its score enters the top ten; the second takes
  // none; each runs out of time on level 1.
  StatsHost host(
      "at 8 key enter\nat 8.5 key left\nat 9.0 key left\nat 9.5 key left\n"
      "at 195 key a\nat 195.2 key b\nat 195.4 key c\nat 204 key space\nat 206 key y\n"
      "at 212 key enter\nat 400 key n\nat 420 end\n",
      before);
  auto m = std::make_unique<Machine>();
  m->host = &host;
  try {
    RunProgram(*m);
  } catch (const ProgramExit&) {
  }
  m->host = nullptr;
  const PlayStats& got = host.watch().stats();
  EXPECT_EQ(got.games, 3);
  EXPECT_EQ(got.outOfTime, 2);
  EXPECT_EQ(got.outOfMen + got.allLevels + got.levels + got.menLost, 0);
  EXPECT_EQ(got.furthest, 1);
  EXPECT_GT(got.best, 10) << "the first game's score";
  EXPECT_EQ(got.bestAssisted, 0) << "the second game scored nothing";
  // Two levels played to their three minutes, and the moments before and after each.
  EXPECT_GE(got.playedSeconds, 100 + 2 * 180);
  EXPECT_LE(got.playedSeconds, 100 + 2 * 190);
}

TEST(StatsLines, EveryCountOnTheLineOfItsName) {
  PlayStats s;
  s.games = 4;
  s.best = 2500;
  s.playedSeconds = 3 * 3600 + 7 * 60 + 5;
  const std::vector<std::string> lines = StatsLines(s);
  const auto lineWith = [&](const std::string& start) -> std::string {
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0) return l;
    return "no line " + start;
  };
  EXPECT_TRUE(lineWith("Games played").ends_with(" 4"));
  EXPECT_TRUE(lineWith("Best score .").ends_with(" 2500"));
  EXPECT_TRUE(lineWith("Time played").ends_with(" 3:07:05"));
  for (const std::string& l : lines) EXPECT_LE(l.size(), static_cast<size_t>(StatsColumns)) << l;
}

}  // namespace
