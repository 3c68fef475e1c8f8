// The autoplayer: its eyes on drawn Boards, its judgement of the lines of fire, and one seeded
// game that it plays from the title through four levels, watched through the game's own dumps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "autoplay/autoplay_host.h"
#include "autoplay/player.h"
#include "autoplay/screen.h"
#include "autoplay/strategy.h"
#include "game_fixture.h"
#include "pc/clock.h"
#include "pc/stop.h"
#include "shell/dump.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Eyes and judgement on drawn Boards.

class AutoplayBoard : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_TRUE(book.Learn(std::string(DELVORIX_BUILD_DIR) + "/DELVORIX.OVL"));
  }
  PieceBook book;
};

TEST_F(AutoplayBoard, ReadsEveryPieceFromTheShownPage) {
  Stamp({"M.G.B.$.E.H.F.1.2...", "....................", "....................",
         "....................", "....................", "....................",
         "....................", "....................", "....................",
         "....................", "....................", "...................."});
  const BoardView view = ReadBoard(pc, book);
  const std::vector<std::pair<int, Seen>> want{
      {1, Seen::Man},       {3, Seen::Gold},        {5, Seen::Block},       {7, Seen::Bonus},
      {9, Seen::Exit},      {11, Seen::HazardIdle}, {13, Seen::HazardFire}, {15, Seen::Creature},
      {17, Seen::Creature}, {2, Seen::Empty}};
  for (const auto& [col, seen] : want)
    EXPECT_EQ(static_cast<int>(view[CellAt(col, 1)]), static_cast<int>(seen)) << "column " << col;
  // Only the shown page counts: with the other page shown, the Board is gone from sight.
  ShowPage(pc, PageAux);
  EXPECT_EQ(ReadBoard(pc, book)[CellAt(1, 1)], Seen::Empty);
  ShowPage(pc, PageMain);
  EXPECT_EQ(ReadBoard(pc, book)[CellAt(1, 1)], Seen::Man);
}

// One look with the LevelClock just past a second, so that the next timed step is known to be
// about a second away, then the look that decides.
Move Decide(Strategy& s, const BoardView& view, int level, int gold) {
  const uint64_t t0 = 100 * CyclesPerTick;
  s.Look(view, Status{level, gold, 0, "0:10"}, t0, false);
  s.Look(view, Status{level, gold, 0, "0:11"}, t0 + CyclesPerTick, false);
  return s.Look(view, Status{level, gold, 0, "0:11"}, t0 + 2 * CyclesPerTick, true);
}

TEST_F(AutoplayBoard, MovesOnlyWhereNoShotReaches) {
  struct Case {
    const char* what;
    int level, gold;
    std::vector<std::string> board;
    Move::Kind kind;
    Dir dir;
  };
  const std::vector<Case> cases{
      {"walks to the nearest gold",
       3,
       0,
       {"....................", "....................", "...........G........",
        "....................", "....................", "....................",
        "....................", "....................", ".........M..........",
        "....................", "....................", ".........G.........."},
       Move::Arrow,
       DirDown},
      {"does not take gold in a creature's column",
       3,
       0,
       {"..........1.........", "....................", "....................",
        "....................", "....................", "....................",
        "....................", "....................", "........M.G.........",
        "....................", "....................", "...................."},
       Move::None,
       DirUp},
      {"a block in between shields the way",
       3,
       0,
       {"..........1.........", "....................", "....................",
        "....................", "..........B.........", "....................",
        "....................", "....................", "........M.G.........",
        "....................", "....................", "...................."},
       Move::Arrow,
       DirRight},
      {"an idle hazard's line may be crossed between steps",
       2,
       0,
       {"..........H.........", "....................", "....................",
        "....................", "....................", "....................",
        "....................", "....................", "....................",
        ".........M.G........", "....................", "...................."},
       Move::Arrow,
       DirRight},
      {"a firing hazard's line may not",
       2,
       0,
       {"..........F.........", "....................", "....................",
        "....................", "....................", "....................",
        "....................", "....................", "....................",
        ".........M.G........", "....................", "...................."},
       Move::None,
       DirUp},
      {"with the gold in, a block goes into a creature's last open side",
       3,
       12,
       {"1B..................", "....................", "B...................",
        "M...................", "....................", "....................",
        "....................", "....................", "....................",
        "....................", "....................", "...................."},
       Move::Arrow,
       DirUp},
  };
  for (const Case& c : cases) {
    Stamp(c.board);
    Strategy strategy;
    strategy.StartLevel(c.level);
    const Move move = Decide(strategy, ReadBoard(pc, book), c.level, c.gold);
    EXPECT_EQ(move.kind, c.kind) << c.what;
    if (move.kind == Move::Arrow && c.kind == Move::Arrow) {
      EXPECT_EQ(static_cast<int>(move.dir), static_cast<int>(c.dir)) << c.what;
    }
  }
}

// A key from the host itself (a person at the keyboard, a script) hands the game back: the
// player presses nothing after it.
TEST(AutoplayHandBack, ARealKeyTakesTheGameBack) {
  const fs::path folder =
      fs::path(testing::TempDir()) / ("autoplay_handback_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder / name);
  const fs::path home = fs::current_path();
  fs::current_path(folder);
  struct Case {
    const char* script;
    bool handedBack;
  };
  for (const Case& c : {Case{"at 20 key left\nat 40 end\n", true}, Case{"at 40 end\n", false}}) {
    auto m = std::make_unique<Machine>();
    ScriptHost script(c.script);
    Player player;
    AutoplayHost autoplay(player, &script);
    int keysAtHandBack = -1;
    struct Spy : Host {
      AutoplayHost& inner;
      int& keys;
      explicit Spy(AutoplayHost& h, int& k) : inner(h), keys(k) {}
      uint64_t RunUntil(Machine& pc, uint64_t until) override {
        const uint64_t reached = inner.RunUntil(pc, until);
        if (inner.handedBack() && keys < 0) keys = inner.keysPressed();
        return reached;
      }
    } spy(autoplay, keysAtHandBack);
    m->host = &spy;
    try {
      RunProgram(*m);
    } catch (const ProgramExit&) {
    }
    m->host = nullptr;
    EXPECT_EQ(autoplay.handedBack(), c.handedBack) << c.script;
    EXPECT_GT(autoplay.keysPressed(), 10) << c.script;  // it played until then
    if (c.handedBack) {
      EXPECT_EQ(autoplay.keysPressed(), keysAtHandBack) << c.script;
    }
  }
  fs::current_path(home);
}

// The score file's update is the inner host's business (the page shares its storage across
// tabs, the window shows the last initial before the disk is synced): both seats pass it on.
TEST(AutoplayHandBack, TheInnerHostHearsOfTheScoreFile) {
  struct Files : Host {
    std::string heard;
    uint64_t RunUntil(Machine&, uint64_t until) override { return until; }
    void BeginSharedFiles(Machine&) override { heard += "begin "; }
    void EndSharedFiles(Machine&) override { heard += "end "; }
  } files;
  Machine m;
  Player player;
  AutoplayHost autoplay(player, &files);
  autoplay.BeginSharedFiles(m);
  autoplay.EndSharedFiles(m);
  EXPECT_EQ(files.heard, "begin end ");
  const std::unique_ptr<Host> seat = MakeAutoplay(files);
  seat->BeginSharedFiles(m);
  seat->EndSharedFiles(m);
  EXPECT_EQ(files.heard, "begin end begin end ");
}

// The pace: flat out it presses a key every other tick; at a person's pace (the window's demo)
// no faster than one every six ticks, about three moves a second, and it still plays.
TEST(AutoplayPace, APersonsPaceIsAboutThreeMovesASecond) {
  const fs::path folder =
      fs::path(testing::TempDir()) / ("autoplay_pace_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder / name);
  const fs::path home = fs::current_path();
  fs::current_path(folder);
  const struct Case {
    const char* name;
    PlayerOptions options;
    uint64_t gapTicks;
  } cases[] = {{"flat out", PlayerOptions{}, 2}, {"a person's", HumanPace(), 6}};
  for (const Case& c : cases) {
    auto m = std::make_unique<Machine>();
    m->clock.startHundredths = (6LL * 3600 + 67) * 100 + 37;
    Player player(c.options);
    AutoplayHost autoplay(player, nullptr);
    autoplay.stopAt = 60ULL * PitHz;  // a minute of the game
    // The emulated times of the keys pressed in play.
    struct Spy : Host {
      AutoplayHost& inner;
      const Player& player;
      std::vector<uint64_t> moves;
      Spy(AutoplayHost& h, const Player& p) : inner(h), player(p) {}
      uint64_t RunUntil(Machine& pc, uint64_t until) override {
        const int before = inner.keysPressed();
        const uint64_t at = pc.clock.now;
        const uint64_t reached = inner.RunUntil(pc, until);
        if (inner.keysPressed() > before && player.scene() == Scene::Play) moves.push_back(at);
        return reached;
      }
    } spy(autoplay, player);
    m->host = &spy;
    try {
      RunProgram(*m);
    } catch (const ProgramExit&) {
    }
    m->host = nullptr;
    ASSERT_GT(spy.moves.size(), 30u) << c.name << ": it hardly played";
    uint64_t shortest = UINT64_MAX;
    for (size_t i = 1; i < spy.moves.size(); ++i)
      shortest = std::min(shortest, spy.moves[i] - spy.moves[i - 1]);
    EXPECT_EQ(shortest, c.gapTicks * CyclesPerTick) << c.name;
  }
  fs::current_path(home);
  fs::remove_all(folder);
}

// ---------------------------------------------------------------------------------------------
// One whole game, seeded by its start time, watched through a dump at every wait.

struct Dump {
  std::map<std::string, std::string> fields;
  std::vector<std::string> board;
  Scene scene = Scene::Unknown;
  uint64_t at = 0;  // emulated cycles
  int Int(const std::string& name) const {
    const auto it = fields.find(name);
    return it == fields.end() ? -1 : std::stoi(it->second);
  }
  int Count(char letter) const {
    int n = 0;
    for (const std::string& row : board)
      for (char c : row) n += c == letter;
    return n;
  }
};

Dump Parse(const std::string& text, Scene scene) {
  Dump d;
  d.scene = scene;
  std::istringstream in(text);
  std::string line;
  bool inBoard = false;
  while (std::getline(in, line)) {
    if (inBoard)
      d.board.push_back(line);
    else if (line == "board")
      inBoard = true;
    else if (const size_t eq = line.find('='); eq != std::string::npos)
      d.fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return d;
}

// Sits between the machine and the autoplayer's host: keeps every new state it sees and ends
// the program once the fifth level is about to begin.
class Watcher : public Host {
 public:
  Watcher(AutoplayHost& inner, const Player& player) : inner_(inner), player_(player) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    const uint64_t reached = inner_.RunUntil(m, until);
    if (const auto state = RunningGameState(m)) {
      const std::string& text = *state;
      const std::string key = text + SceneName(player_.scene());
      if (key != last_) {
        last_ = key;
        dumps.push_back(Parse(text, player_.scene()));
        dumps.back().at = m.clock.now;
      }
      if (dumps.back().Int("Level") == LastLevel + 1) EndProgram(0);
    }
    return reached;
  }
  static constexpr int LastLevel = 4;
  std::vector<Dump> dumps;

 private:
  AutoplayHost& inner_;
  const Player& player_;
  std::string last_;
};

class AutoplayGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path folder =
        fs::path(testing::TempDir()) / ("autoplay_game_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
      fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder / name);
    const fs::path home = fs::current_path();
    fs::current_path(folder);
    auto m = std::make_unique<Machine>();
    m->clock.startHundredths = (6LL * 3600 + 67) * 100 + 37;  // the seed: 06:01:07.37
    Player player;
    AutoplayHost autoplay(player, nullptr);
    autoplay.stopAt = 3600ULL * PitHz;  // a game that got stuck ends here
    Watcher watcher(autoplay, player);
    m->host = &watcher;
    try {
      RunProgram(*m);
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    m->host = nullptr;
    fs::current_path(home);
    dumps = new std::vector<Dump>(std::move(watcher.dumps));
  }
  static void TearDownTestSuite() { delete dumps; }

  static std::vector<Dump> OnLevel(int level) {
    std::vector<Dump> out;
    for (const Dump& d : *dumps)
      if (d.Int("Level") == level) out.push_back(d);
    return out;
  }

  static inline std::vector<Dump>* dumps = nullptr;
  static inline int status = -1;
};

TEST_F(AutoplayGame, PlaysFourLevelsFromTheTitle) {
  EXPECT_EQ(status, 0) << "the game ended before the fifth level";
  ASSERT_FALSE(dumps->empty());
  EXPECT_EQ(dumps->back().Int("Level"), Watcher::LastLevel + 1);
  EXPECT_EQ(dumps->back().Int("EndReason"), 0);
}

// Each completed level: the exit reached, the Board blanked, the map's prompt, then the next
// level's prompt with the gold count, the gold value and the clock started afresh.
TEST_F(AutoplayGame, CompletesEachLevelThroughTheMap) {
  for (int level = 1; level <= Watcher::LastLevel; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::vector<Dump> here = OnLevel(level);
    ASSERT_FALSE(here.empty());
    size_t atMap = here.size();
    for (size_t i = 0; i < here.size(); ++i)
      if (here[i].scene == Scene::NextLevel) {
        atMap = i;
        break;
      }
    ASSERT_LT(atMap, here.size()) << "no map prompt";
    EXPECT_EQ(here[atMap].Int("GoldCount"), 12);
    EXPECT_EQ(here[atMap].Int("EndReason"), 0);
    EXPECT_EQ(here[atMap].Int("ExitShown"), 1);
    // Before the map: the Board blanked inside its frame, the man gone from it.
    bool blanked = false;
    for (size_t i = 0; i < atMap; ++i)
      if (here[i].Count('.') == 240) blanked = true;
    EXPECT_TRUE(blanked);

    const std::vector<Dump> next = OnLevel(level + 1);
    ASSERT_FALSE(next.empty());
    const Dump& begin = next.front();
    EXPECT_EQ(begin.Int("GoldCount"), 0);
    EXPECT_EQ(begin.Int("GoldValue"), 500);
    EXPECT_EQ(begin.Int("Men"), here.back().Int("Men"));
    EXPECT_EQ(begin.Int("Score"), here.back().Int("Score"));
    // Its prompt comes before any play of it, and play starts the LevelClock from 0:00.
    bool prompted = false;
    for (const Dump& d : next) {
      if (d.scene == Scene::BeginLevel) prompted = true;
      if (d.scene == Scene::Play) {
        EXPECT_EQ(d.fields.at("Time"), "0:00");
        break;
      }
    }
    EXPECT_TRUE(prompted);
  }
}

// Levels 2 and 4: no creature at all, only the four hazards (level 4's at their fixed Cells);
// the exit comes with the twelfth gold piece.
TEST_F(AutoplayGame, HazardLevelsWithoutCreatures) {
  struct Case {
    int level;
    std::vector<std::pair<int, int>> fixed;  // (col, row) of the hazards, when fixed
  };
  const std::vector<Case> cases{{2, {}}, {4, {{2, 3}, {18, 5}, {2, 7}, {18, 9}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    const std::vector<Dump> here = OnLevel(c.level);
    ASSERT_FALSE(here.empty());
    // The first look at the level, before anything moved: four solid Cells.
    const Dump* first = nullptr;
    for (const Dump& d : here)
      if (d.scene == Scene::Play) {
        first = &d;
        break;
      }
    ASSERT_NE(first, nullptr);
    std::vector<std::pair<int, int>> solid;
    for (int row = 1; row <= 12; ++row)
      for (int col = 1; col <= 20; ++col)
        if (first->board[row - 1][col - 1] == 'X') solid.push_back({col, row});
    EXPECT_EQ(solid.size(), 4u);
    if (!c.fixed.empty()) {
      EXPECT_EQ(solid, c.fixed);
    }

    bool exitSeen = false;
    uint64_t twelfth = 0, exitAt = 0;
    for (const Dump& d : here) {
      if (d.scene != Scene::Play) continue;
      EXPECT_EQ(d.Int("Creature1Gone"), 1);
      EXPECT_EQ(d.Int("Creature2Gone"), 1);
      EXPECT_EQ(d.Int("HazardsOn"), 1);
      // Any other solid Cell is a shot's flame, in a hazard's row or column.
      for (int row = 1; row <= 12; ++row)
        for (int col = 1; col <= 20; ++col) {
          if (d.board[row - 1][col - 1] != 'X') continue;
          bool inLine = false;
          for (const auto& [hc, hr] : solid) inLine = inLine || hc == col || hr == row;
          EXPECT_TRUE(inLine) << "solid Cell at " << col << "," << row;
        }
      const int gold = d.Int("GoldCount");
      const uint64_t cycle = d.at;
      if (gold < 12) {
        EXPECT_EQ(d.Int("ExitShown"), 0) << "exit with " << gold << " gold";
      }
      if (gold == 12 && twelfth == 0) twelfth = cycle;
      if (d.Int("ExitShown") == 1 && d.Count('E') == 1 && !exitSeen) {
        exitSeen = true;
        exitAt = cycle;
      }
    }
    ASSERT_TRUE(exitSeen);
    ASSERT_NE(twelfth, 0u);
    // Shown in the pass after the twelfth piece: within the exit's own blinking.
    EXPECT_GE(exitAt, twelfth);
    EXPECT_LE(exitAt - twelfth, 2 * PitHz);
  }
}

// On every level: no exit before the gold is in and every creature is gone.
TEST_F(AutoplayGame, ExitOnlyOnceTheLevelIsWon) {
  for (const Dump& d : *dumps) {
    if (d.scene != Scene::Play || d.Int("ExitShown") != 1) continue;
    EXPECT_EQ(d.Int("GoldCount"), 12) << "level " << d.Int("Level");
    EXPECT_EQ(d.Int("Creature1Gone"), 1) << "level " << d.Int("Level");
    EXPECT_EQ(d.Int("Creature2Gone"), 1) << "level " << d.Int("Level");
  }
}

}  // namespace
