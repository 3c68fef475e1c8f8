// The session's timeline: rewinding, quick-save and quick-load, each checked against the
// session that never went back, through the same engine the window uses.
#include "host/session/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autoplay/player.h"
#include "host/hosts.h"
#include "host/session/script.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pckeys.h"
#include "pc/stop.h"
#include "scores/scorefile.h"
#include "shell/dump.h"
#include "shell/startup.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t Seconds(double s) { return static_cast<uint64_t>(s * PitHz); }
// The window's pace: a picture every 60th of a second, five times real speed.
constexpr uint64_t PictureStep = PitHz * 5 / 60;

// Everything a player could tell apart: the game's values, the time, the picture, the random
// numbers to come, the keys waiting and the sound queued.
std::string StateOf(const Machine& m) {
  std::string s = RunningGameState(m).value_or("no game\n");
  uint64_t hash = 1469598103934665603ULL;
  for (const auto& plane : m.display.planes)
    for (const uint8_t b : plane) hash = (hash ^ b) * 1099511628211ULL;
  s += "Cycle=" + std::to_string(m.clock.now) + "\nRandom=" + std::to_string(m.random.state) +
       "\nPicture=" + std::to_string(hash) + "\nKeys=" + std::to_string(m.keyboard.buffer.size()) +
       "\nHeld=" + std::to_string(m.keyboard.held) +
       "\nTones=" + std::to_string(m.speaker.timeline.size()) + "\n";
  return s;
}

// The Board's lines of a state or a dump.
std::string BoardOf(const std::string& state) {
  const size_t from = state.find("board\n");
  if (from == std::string::npos) return {};
  const size_t to = state.find("Cycle=", from);
  return state.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

int Field(const std::string& state, const std::string& name) {
  const size_t at = state.find(name + "=");
  return at == std::string::npos ? -1 : std::stoi(state.substr(at + name.size() + 1));
}

// What the player does at a moment: a key, or one of the session's own keys.
struct Action {
  enum Kind { Press, Release, Rewind, Save, Load, LoadLatest, Look, Stop, WriteScores } kind = Look;
  uint64_t at = 0;
  Key key;
  uint64_t back = 0;  // Rewind: how far, in emulated cycles
};

Action Do(Action::Kind kind, uint64_t at, uint64_t back = 0) { return {kind, at, Key{}, back}; }
Action Hit(Action::Kind kind, uint64_t at, Key key) { return {kind, at, key, 0}; }

std::vector<Action> KeysOf(const std::vector<KeyEvent>& keys, uint64_t from = 0,
                           uint64_t to = UINT64_MAX) {
  std::vector<Action> out;
  for (const KeyEvent& k : keys)
    if (k.at >= from && k.at < to)
      out.push_back(Hit(k.down ? Action::Press : Action::Release, k.at, k.key));
  return out;
}

// Plays the actions at their stamps through the session, the window's way: keys to the game
// and into the timeline, rewinding a picture a step and going on from the last one shown.
// After a rewind or a load, the actions go on in their order from the moment play resumed.
class PlayerHost final : public Host {
 public:
  std::vector<Action> actions;
  Session* session = nullptr;
  std::optional<SavedSession> saved;
  std::vector<std::pair<uint64_t, std::string>> looks;  // the state at each Look
  std::vector<std::string> refused;                     // why a LoadLatest loaded nothing
  int pictures = 0;
  std::function<void(Machine&, uint64_t)> between;  // when set, asked at every wait
  int replayLooks = 0;                              // how often a replay asked whether to go on
  int quitAtLook = 0;  // > 0: the program is to end at that look, as a closed window
  std::function<void()> onReplayLook;
  bool WhileReplaying(Machine&) override {
    if (onReplayLook) onReplayLook();
    return ++replayLooks != quitAtLook;
  }

  uint64_t RunUntil(Machine& m, uint64_t until) override {
    if (between) between(m, until);
    if (next_ >= actions.size()) throw ProgramExit{1, "ran out of actions"};
    const Action a = actions[next_];
    const uint64_t stamp = std::max(a.at, m.clock.now);
    if (stamp > until) return until;
    m.clock.now = stamp;
    ++next_;
    switch (a.kind) {
      case Action::Press:
        KeyDown(m, a.key, stamp);
        session->Pressed(stamp, a.key);
        break;
      case Action::Release:
        KeyUp(m, a.key.scan, stamp);
        session->Released(stamp, a.key);
        break;
      case Action::Rewind: {
        Session::Picture picture{};
        const uint64_t last = session->RewindTarget(stamp, a.back);
        uint64_t target = stamp;
        for (uint64_t back = PictureStep; target != last; back += PictureStep) {
          target = std::max(session->RewindTarget(stamp, back), last);
          session->PictureAt(target, picture);
          ++pictures;
        }
        if (!session->GoBackTo(target)) refused.push_back("cannot rewind");
        break;
      }
      case Action::Save:
        saved = session->Saved(stamp);
        break;
      case Action::Load:
        if (!session->Load(*saved)) refused.push_back("cannot load");
        break;
      case Action::LoadLatest: {
        // As F9 does: the latest save of the game folder; one that cannot be used is told.
        std::optional<SavedSession> latest;
        try {
          latest = LoadSavedSession(LatestSaveName("."));
        } catch (const ScriptError& e) {
          refused.push_back(e.message);
        }
        if (latest && !session->Load(std::move(*latest))) refused.push_back("cannot load");
        break;
      }
      case Action::Look:
        looks.emplace_back(stamp, StateOf(m));
        break;
      case Action::Stop:
        throw ProgramExit{0, {}};
      case Action::WriteScores: {
        // Another game in the same folder enters a score meanwhile.
        TopTen table = EmptyTopTen();
        table[1] = ScoreEntry{"XYZ", 9000, 3, "01-01-1991"};
        WriteBytes(ScoreFileName, ScoreFileText(table));
        break;
      }
    }
    return stamp;
  }

 private:
  size_t next_ = 0;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
      fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder_.path() / name);
  }

  // Runs the actions (sorted by time where they are not already) to the end through a session.
  struct Run {
    std::vector<std::pair<uint64_t, std::string>> looks;
    std::vector<KeyEvent> keys;
    std::vector<std::string> refused;
    int pictures = 0;
    int replayLooks = 0;
    int status = 0;
    std::string message;
  };
  // `start`: the save the session starts from, as --load gives it.
  Run Play(std::vector<Action> actions, Session::Options options = Session::DefaultOptions(),
           std::function<void(Machine&, uint64_t)> between = {},
           std::optional<SavedSession> start = {}, int quitAtLook = 0) {
    auto m = std::make_unique<Machine>();
    m->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
    PlayerHost host;
    host.actions = std::move(actions);
    host.between = std::move(between);
    host.quitAtLook = quitAtLook;
    host.onReplayLook = onReplayLook_;
    Session session(*m, TheProgram(), host, options);
    host.session = &session;
    m->host = &session;
    if (start) session.StartFrom(std::move(*start));
    Run run;
    try {
      session.Run();
    } catch (const ProgramExit& e) {
      run.status = e.status;
      run.message = e.message;
      if (!messageExpected_) {
        EXPECT_EQ(e.message, "");
      }
    }
    run.looks = host.looks;
    run.refused = host.refused;
    run.replayLooks = host.replayLooks;
    run.keys = session.keys();
    run.pictures = host.pictures;
    return run;
  }

  TempFolder folder_{"session"};
  bool messageExpected_ = false;  // the session may end with a message
  std::function<void()> onReplayLook_;
};

// Merges the session's own actions into a list of keys by time; at equal times they come last.
std::vector<Action> With(std::vector<Action> keys, const std::vector<Action>& extra) {
  for (const Action& a : extra) {
    auto it = keys.begin();
    while (it != keys.end() && it->at <= a.at) ++it;
    keys.insert(it, a);
  }
  return keys;
}

std::vector<Action> Tail(const std::vector<Action>& keys, uint64_t from) {
  std::vector<Action> out;
  for (const Action& a : keys)
    if (a.at >= from) out.push_back(a);
  return out;
}

// A level of play to go back across: the autoplayer's keys from the title through the end of
// level 1 into level 2, with a man lost on the way to a walk into a creature's shots, and a
// pause. Found once and shared by the tests.
struct Played {
  std::vector<KeyEvent> keys;
  uint64_t manLost = 0, pauseAt = 0, levelEnd = 0, end = 0;
};

const Played& PlayedLevel() {
  static const Played played = [] {
    Played p;
    TempFolder folder("session-played");
    for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
      fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder.path() / name);
    auto m = std::make_unique<Machine>();
    m->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
    Player player;
    int men = -1, level = -1;
    uint64_t lastKey = 0;
    struct Auto final : Host {
      std::function<uint64_t(Machine&, uint64_t)> run;
      uint64_t RunUntil(Machine& m, uint64_t until) override { return run(m, until); }
    } host;
    Session session(*m, TheProgram(), host, Session::DefaultOptions());
    auto press = [&](Machine& mm, Key key) {
      KeyDown(mm, key, mm.clock.now);
      session.Pressed(mm.clock.now, key);
      KeyUp(mm, key.scan, mm.clock.now);
      session.Released(mm.clock.now, key);
      lastKey = mm.clock.now;
    };
    host.run = [&](Machine& mm, uint64_t until) -> uint64_t {
      const uint64_t now = mm.clock.now;
      if (const auto dump = RunningGameState(mm)) {
        const std::string& state = *dump;
        const int nowMen = Field(state, "Men"), nowLevel = Field(state, "Level");
        if (men > 0 && nowMen < men && !p.manLost) p.manLost = now;
        if (level > 0 && nowLevel > level && !p.levelEnd) p.levelEnd = now;
        men = nowMen;
        level = nowLevel;
      }
      if (p.levelEnd && now > p.levelEnd + Seconds(8)) {
        p.end = now;
        throw ProgramExit{0, {}};
      }
      if (now > Seconds(1200)) throw ProgramExit{1, "the level never ended"};
      // Into the creature's row until it shoots, then the autoplayer plays.
      const bool walking = !p.manLost && now > Seconds(9) && level == 1;
      if (walking && now - lastKey > Seconds(0.3)) {
        press(mm, ArrowUp);
        return now;
      }
      // A pause of three seconds once the man is back.
      if (p.manLost && !p.pauseAt && now > p.manLost + Seconds(6)) {
        p.pauseAt = now;
        press(mm, Key{'p', 25});
        return now;
      }
      if (p.pauseAt && now < p.pauseAt + Seconds(3)) return std::min(until, p.pauseAt + Seconds(3));
      if (p.pauseAt && lastKey == p.pauseAt) {
        press(mm, Key{' ', 57});
        return now;
      }
      if (walking) return std::min(until, lastKey + Seconds(0.3) + 1);
      const Player::Action action = player.Look(mm, now);
      if (action.key) {
        press(mm, *action.key);
        return now;
      }
      return action.lookAgainAt > now ? std::min(until, action.lookAgainAt) : until;
    };
    m->host = &session;
    try {
      session.Run();
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 0) << e.message;
    }
    p.keys = session.keys();
    return p;
  }();
  return played;
}

TEST_F(SessionTest, ThePlayedLevelHasItsMoments) {
  const Played& p = PlayedLevel();
  ASSERT_GT(p.manLost, 0u);
  ASSERT_GT(p.pauseAt, p.manLost);
  ASSERT_GT(p.levelEnd, p.pauseAt);
  ASSERT_GT(p.end, p.levelEnd);
}

// Going back N seconds and pressing the same keys again ends where the session that never
// went back ends: across a lost man, a dialog and a level's end.
TEST_F(SessionTest, ARewindThenTheSameKeysEndsTheSame) {
  const Played& p = PlayedLevel();
  const std::vector<Action> keys = KeysOf(p.keys);
  const Run plain = Play(With(keys, {Do(Action::Look, p.end), Do(Action::Stop, p.end)}));
  ASSERT_EQ(plain.looks.size(), 1u);

  struct Case {
    const char* what;
    uint64_t at, back;
  };
  const Case cases[] = {
      {"a lost man", p.manLost + Seconds(2), Seconds(5)},
      {"the pause's dialog", p.pauseAt + Seconds(1.5), Seconds(4)},
      {"the level's end", p.levelEnd + Seconds(3), Seconds(10)},
      {"as far as it goes", p.end - Seconds(1), Seconds(60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // On the steps of the pictures, or the far end of the reach; counted in play, so at least
    // as far back as the emulated time (a wait for a key is one moment of play).
    std::vector<Action> probe = With(KeysOf(p.keys, 0, c.at), {Do(Action::Rewind, c.at, c.back)});
    probe.push_back(Do(Action::Look, 0));
    probe.push_back(Do(Action::Stop, 0));
    const Run probed = Play(probe);
    ASSERT_EQ(probed.looks.size(), 1u);
    const uint64_t to = probed.looks[0].first;
    const uint64_t reach = c.at > Seconds(60) ? c.at - Seconds(60) : 0;
    EXPECT_LE(to, std::max((c.at - c.back) / PictureStep * PictureStep, reach));
    EXPECT_EQ(to % PictureStep == 0 || to <= reach, true) << to;
    // Just after going back, the state is the one the plain session had then.
    const Run before = Play(With(keys, {Do(Action::Look, to + 1), Do(Action::Stop, to + 1)}));
    std::vector<Action> actions = With(KeysOf(p.keys, 0, c.at), {Do(Action::Rewind, c.at, c.back)});
    for (const Action& a : With(Tail(keys, to), {Do(Action::Look, to + 1), Do(Action::Look, p.end),
                                                 Do(Action::Stop, p.end)}))
      actions.push_back(a);
    const Run rewound = Play(actions);
    ASSERT_EQ(rewound.looks.size(), 2u);
    EXPECT_GT(rewound.pictures, 10);
    EXPECT_EQ(rewound.looks[0].first, to + 1);
    EXPECT_EQ(rewound.looks[0].second, before.looks[0].second);
    EXPECT_EQ(rewound.looks[1].second, plain.looks[0].second);
  }
}

// What --record writes after rewinds: the history cut where play went on, then the new keys;
// replayed headless it ends where the session did.
TEST_F(SessionTest, ARecordingWithRewindsReplaysToTheSameEnd) {
  const Played& p = PlayedLevel();
  const std::vector<Action> keys = KeysOf(p.keys);
  const uint64_t firstTo = (p.manLost - Seconds(3)) / PictureStep * PictureStep;
  std::vector<Action> actions = With(KeysOf(p.keys, 0, p.manLost + Seconds(1)),
                                     {Do(Action::Rewind, p.manLost + Seconds(1), Seconds(4))});
  // Different keys this time: the man goes down instead.
  actions.push_back(Hit(Action::Press, firstTo + Seconds(0.5), ArrowDown));
  actions.push_back(Hit(Action::Release, firstTo + Seconds(0.6), ArrowDown));
  actions.push_back(Do(Action::Rewind, firstTo + Seconds(2), Seconds(1)));
  actions.push_back(Hit(Action::Press, firstTo + Seconds(1.5), ArrowLeft));
  actions.push_back(Do(Action::Look, firstTo + Seconds(9)));
  actions.push_back(Do(Action::Stop, firstTo + Seconds(9)));
  Session::Options options = Session::DefaultOptions();
  options.recordPath = "played.txt";
  const Run rewound = Play(actions, options);
  ASSERT_EQ(rewound.looks.size(), 1u);

  std::ofstream(folder_.path() / "played.txt", std::ios::app)
      << "at " << CyclesToSecondsText(firstTo + Seconds(9)) << " dump end.txt\n"
      << "at " << CyclesToSecondsText(firstTo + Seconds(9)) << " end\n";
  ASSERT_EQ(RunHeadless("played.txt", "", RunProgram), 0);
  const std::string replayed = ReadBytes(folder_.path() / "end.txt");
  const std::string& live = rewound.looks[0].second;
  EXPECT_EQ(Field(replayed, "Cycle"), Field(live, "Cycle"));
  for (const char* name : {"Score", "Men", "GoldCount", "GoldValue", "MenLost", "Level"})
    EXPECT_EQ(Field(replayed, name), Field(live, name)) << name;
  EXPECT_EQ(BoardOf(replayed), BoardOf(live));
  // It holds the timeline played, and only that.
  EXPECT_EQ(LoadSavedSession("played.txt").keys, rewound.keys);
}

// A quick-save, more play and a quick-load end where the session cut at the save ends.
TEST_F(SessionTest, QuickLoadGoesOnFromTheSave) {
  const Played& p = PlayedLevel();
  const std::vector<Action> keys = KeysOf(p.keys);
  const uint64_t save = p.manLost + Seconds(1), load = p.levelEnd;
  const uint64_t after = save + Seconds(20);
  const Run cut =
      Play(With(KeysOf(p.keys, 0, save), {Do(Action::Look, after), Do(Action::Stop, after)}));
  std::vector<Action> actions = With(keys, {Do(Action::Save, save), Do(Action::Load, load)});
  actions.resize(
      static_cast<size_t>(std::find_if(actions.begin(), actions.end(),
                                       [](const Action& a) { return a.kind == Action::Load; }) -
                          actions.begin()) +
      1);
  actions.push_back(Do(Action::Look, save));
  actions.push_back(Do(Action::Look, after));
  actions.push_back(Do(Action::Stop, after));
  const Run loaded = Play(actions);
  ASSERT_EQ(loaded.looks.size(), 2u);
  const Run atSave = Play(With(keys, {Do(Action::Look, save), Do(Action::Stop, save)}));
  EXPECT_EQ(loaded.looks[0].second, atSave.looks[0].second);
  EXPECT_EQ(loaded.looks[1].second, cut.looks[0].second);
}

// A save is a plain session script: written and read back, it is the same session, the files
// the program writes included.
TEST_F(SessionTest, ASaveReadsBackAsTheSameSession) {
  SavedSession s;
  s.startHundredths = 23LL * 360000 + 59 * 6000 + 58 * 100 + 7;
  s.month = 2;
  s.day = 29;
  s.year = 2024;
  s.keys = {{Seconds(8), Key{13, 28}, true},
            {Seconds(8.1), Key{13, 28}, false},
            {Seconds(9), ArrowLeft, true},
            {Seconds(9.5), Key{'#', 4}, true}};
  s.end = Seconds(10.25);
  s.filesAtStart = {{ScoreFileName, std::string("AB\r\n\x1a\0z", 7)},
                    {"DELVORIX.BAD", std::nullopt}};
  WriteBytes(folder_.path() / "s.txt", SavedSessionText(s));
  const SavedSession back = LoadSavedSession("s.txt");
  EXPECT_EQ(back.startHundredths, s.startHundredths);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.keys, s.keys);
  EXPECT_EQ(back.end, s.end);
  // A damaged table set aside is not the session's to carry.
  EXPECT_EQ(back.filesAtStart, (FolderFiles{{ScoreFileName, std::string("AB\r\n\x1a\0z", 7)}}));

  EXPECT_EQ(LatestSaveName("."), "");
  EXPECT_EQ(NextSaveName("."), "delvorix-save-1.txt");
  for (const char* name : {"delvorix-save-2.txt", "delvorix-save-10.txt", "delvorix-save-x.txt"})
    WriteBytes(folder_.path() / name, "");
  EXPECT_EQ(LatestSaveName("."), "delvorix-save-10.txt");
  EXPECT_EQ(NextSaveName("."), "delvorix-save-11.txt");
}

// A top ten of ten fake entries, as a shared save might carry one.
std::string FakeTopTen() {
  TopTen fake = EmptyTopTen();
  for (int i = 1; i <= 10; ++i) fake[i] = ScoreEntry{"ZZZ", 9999999, 10, "01-01-1991"};
  return ScoreFileText(fake);
}

// The player's own top ten, with one entry.
std::string RealTopTen() {
  TopTen real = EmptyTopTen();
  real[1] = ScoreEntry{"REA", 500, 1, "01-01-1991"};
  return ScoreFileText(real);
}

std::string Hexed(const std::string& bytes) {
  std::string out;
  char two[3];
  for (const unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// A save comes from anyone. Its file lines may name only the game's own top ten; any other
// name, however it is spelled, refuses the whole save at its line, and nothing is written.
TEST_F(SessionTest, ASaveNamingAnyOtherFileIsRefusedWhole) {
  WriteBytes(folder_.path() / ScoreFileName, RealTopTen());
  const fs::path elsewhere = ScratchDir("session-elsewhere");
  WriteBytes(elsewhere / "victim.txt", "victim");
  const std::string relative =
      "../" + fs::relative(elsewhere, folder_.path().parent_path()).string() + "/victim.txt";
  const std::string hostile[] = {
      (elsewhere / "victim.txt").string(),
      (elsewhere / "new.txt").string(),
      relative,
      "../" + folder_.path().filename().string() + "/DELVORIX.SCR",
      "/proc/self/cwd/DELVORIX.SCR",
      "./DELVORIX.SCR",
      "sub/DELVORIX.SCR",
      "DELVORIX.SCR/",
      "",
      ".",
      "..",
      "DELVORIX.OVL",
      "DELVORIX.SCR.new",
      "delvorix.scr",
      "window.conf",
      "DELVORIX.SCR\x01",
      std::string("DELVORIX.SCR\x1b[2J"),
  };
  for (const std::string& name : hostile) {
    for (const std::string& value : {"=" + Hexed(FakeTopTen()), std::string("none")}) {
      SCOPED_TRACE(name + " " + value.substr(0, 8));
      WriteBytes(folder_.path() / "hostile.txt",
                 "# a saved session\n# file DELVORIX.SCR =" + Hexed(RealTopTen()) + "\n# file " +
                     name + " " + value + "\nclock 12:00:00.00\ndate 01-01-1991\nat 9 end\n");
      try {
        LoadSavedSession("hostile.txt");
        ADD_FAILURE() << "loaded";
      } catch (const ScriptError& e) {
        EXPECT_EQ(e.line, 3);
        EXPECT_NE(e.message.find("may carry only the game's own DELVORIX.SCR"), std::string::npos)
            << e.message;
      }
    }
  }
  EXPECT_EQ(ReadBytes(elsewhere / "victim.txt"), "victim");
  EXPECT_FALSE(fs::exists(elsewhere / "new.txt"));
  EXPECT_EQ(ReadBytes(folder_.path() / ScoreFileName), RealTopTen());
}

// Nor does a session started from a save that names another file write anything: the replay
// stops before its first step.
TEST_F(SessionTest, AReplayWritesOnlyTheProgramsOwnFilesInItsOwnFolder) {
  WriteBytes(folder_.path() / ScoreFileName, RealTopTen());
  const fs::path elsewhere = ScratchDir("session-elsewhere");
  WriteBytes(elsewhere / "victim.txt", "victim");
  messageExpected_ = true;
  for (const std::string& name :
       {(elsewhere / "victim.txt").string(), std::string("/proc/self/cwd/DELVORIX.SCR"),
        "../" + folder_.path().filename().string() + "/DELVORIX.SCR"}) {
    for (const std::optional<std::string>& bytes :
         {std::optional<std::string>(FakeTopTen()), std::optional<std::string>()}) {
      SCOPED_TRACE(name);
      SavedSession save;
      save.end = Seconds(9);
      save.filesAtStart = {{ScoreFileName, RealTopTen()}, {name, bytes}};
      const Run run = Play({Do(Action::Look, Seconds(10)), Do(Action::Stop, Seconds(10))},
                           Session::DefaultOptions(), {}, save);
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.message.find("may not carry"), std::string::npos) << run.message;
      EXPECT_TRUE(run.looks.empty());
      EXPECT_EQ(ReadBytes(elsewhere / "victim.txt"), "victim");
      EXPECT_EQ(ReadBytes(folder_.path() / ScoreFileName), RealTopTen());
    }
  }
}

// A save's top ten is the one its replay sees, in the replay's own folder; the player's own
// table is written only by the games that end here. Through --load and through F9 with the
// save in the game folder, a fake table of ten "ZZZ 9999999" never reaches it, and the game
// played on from the save enters its score into the player's own.
TEST_F(SessionTest, AFakeTopTenInASaveNeverReachesThePlayers) {
  std::vector<Action> keys;
  auto key = [&keys](double at, Key k) {
    keys.push_back(Hit(Action::Press, Seconds(at), k));
    keys.push_back(Hit(Action::Release, Seconds(at), k));
  };
  key(8, Key{13, 28});
  key(8.5, ArrowLeft);
  const std::string save = "# a saved session\n# file DELVORIX.SCR =" + Hexed(FakeTopTen()) +
                           "\nclock 12:00:00.00\ndate 01-01-1991\nat 8 press enter\nat 8 "
                           "release enter\nat 8.5 press left\nat 8.5 release left\nat 10 end\n";
  // The rest of the game: the level's time runs out, initials ABC, the table.
  std::vector<Action> rest;
  const std::pair<double, Key> ending[] = {{195, *KeyFromName("a")},
                                           {195.2, *KeyFromName("b")},
                                           {195.4, *KeyFromName("c")},
                                           {204, Key{' ', 57}}};
  for (const auto& [at, k] : ending) {
    rest.push_back(Hit(Action::Press, Seconds(at), k));
    rest.push_back(Hit(Action::Release, Seconds(at), k));
  }
  rest.push_back(Do(Action::Look, Seconds(205)));
  rest.push_back(Do(Action::Stop, Seconds(205)));
  for (const bool quickLoad : {false, true}) {
    SCOPED_TRACE(quickLoad ? "F9" : "--load");
    WriteBytes(folder_.path() / ScoreFileName, RealTopTen());
    WriteBytes(folder_.path() / "delvorix-save-1.txt", save);
    std::vector<Action> actions;
    if (quickLoad)
      actions = {Hit(Action::Press, Seconds(8), Key{13, 28}),
                 Hit(Action::Release, Seconds(8), Key{13, 28}),
                 Do(Action::LoadLatest, Seconds(30))};
    actions.push_back(Do(Action::Look, Seconds(11)));
    for (const Action& a : rest) actions.push_back(a);
    std::optional<SavedSession> start;
    if (!quickLoad) start = LoadSavedSession("delvorix-save-1.txt");
    const Run run = Play(actions, Session::DefaultOptions(), {}, start);
    ASSERT_EQ(run.looks.size(), 2u);
    EXPECT_TRUE(run.refused.empty());
    EXPECT_EQ(Field(run.looks[0].second, "Level"), 1);
    EXPECT_EQ(Field(run.looks[1].second, "EndReason"), 1);
    const std::string scores = ReadBytes(folder_.path() / ScoreFileName);
    EXPECT_EQ(scores.find("ZZZ"), std::string::npos) << scores;
    EXPECT_NE(scores.find("REA"), std::string::npos) << scores;
    EXPECT_NE(scores.find("ABC"), std::string::npos) << scores;
  }
}

// F9 with a hostile save in the game folder says it cannot load it, and play goes on.
TEST_F(SessionTest, QuickLoadOfAHostileSaveLoadsNothing) {
  WriteBytes(folder_.path() / ScoreFileName, RealTopTen());
  WriteBytes(folder_.path() / "delvorix-save-1.txt",
             "# file /proc/self/cwd/DELVORIX.SCR =" + Hexed(FakeTopTen()) +
                 "\nclock 12:00:00.00\ndate 01-01-1991\nat 9 end\n");
  const Run run =
      Play({Hit(Action::Press, Seconds(8), Key{13, 28}),
            Hit(Action::Release, Seconds(8), Key{13, 28}), Do(Action::LoadLatest, Seconds(12)),
            Do(Action::Look, Seconds(13)), Do(Action::Stop, Seconds(13))});
  ASSERT_EQ(run.refused.size(), 1u);
  EXPECT_NE(run.refused[0].find("/proc/self/cwd/DELVORIX.SCR"), std::string::npos);
  ASSERT_EQ(run.looks.size(), 1u);
  EXPECT_EQ(run.looks[0].first, Seconds(13));
  EXPECT_EQ(ReadBytes(folder_.path() / ScoreFileName), RealTopTen());
}

// A replay runs flat out, but not deaf: it asks the live host now and then whether to go on
// (the window answers its close button and the signals there), and ends the program when it
// is not to. Through a load's replay and a rewind's.
TEST_F(SessionTest, AReplayAsksTheHostAndEndsWhenTheProgramIsToEnd) {
  SavedSession save;
  save.keys = {{Seconds(8), Key{13, 28}, true}, {Seconds(8), Key{13, 28}, false}};
  save.end = Seconds(100);
  Session::Options options = Session::DefaultOptions();
  options.lookEveryNs = 0;  // at every wait, so that a quick replay asks too
  const std::vector<Action> afterLoad = {Do(Action::Look, Seconds(101)),
                                         Do(Action::Stop, Seconds(101))};
  const Run answered = Play(afterLoad, options, {}, save);
  EXPECT_EQ(answered.looks.size(), 1u);
  EXPECT_GT(answered.replayLooks, 100);
  const Run loadClosed = Play(afterLoad, options, {}, save, 50);
  EXPECT_EQ(loadClosed.status, 0);
  EXPECT_EQ(loadClosed.replayLooks, 50);
  EXPECT_TRUE(loadClosed.looks.empty());

  const std::vector<Action> rewind = {
      Hit(Action::Press, Seconds(8), Key{13, 28}), Hit(Action::Release, Seconds(8), Key{13, 28}),
      Do(Action::Rewind, Seconds(30), Seconds(15)), Do(Action::Look, 0), Do(Action::Stop, 0)};
  const Run rewindClosed = Play(rewind, options, {}, {}, 1);
  EXPECT_EQ(rewindClosed.status, 0);
  EXPECT_EQ(rewindClosed.replayLooks, 1);
  EXPECT_EQ(rewindClosed.pictures, 0);
  EXPECT_TRUE(rewindClosed.looks.empty());
}

// Writing into the temporary folder fails (a full disk) while it lasts.
class NoRoomForFiles {
 public:
  NoRoomForFiles() { oldXfsz_ = std::signal(SIGXFSZ, SIG_IGN); }
  ~NoRoomForFiles() {
    Set(false);
    std::signal(SIGXFSZ, oldXfsz_);
  }
  void Set(bool on) {
    if (on == on_) return;
    if (on) getrlimit(RLIMIT_FSIZE, &old_);
    rlimit none = old_;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, on ? &none : &old_);
    on_ = on;
  }

 private:
  rlimit old_{};
  bool on_ = false;
  void (*oldXfsz_)(int) = nullptr;
};

// With no room for the replay's files, F2 and F9 say they cannot, and play goes on where it
// stands, as if they had not been pressed.
TEST_F(SessionTest, WithNoRoomForAReplayPlayGoesOn) {
  WriteBytes(folder_.path() / ScoreFileName, RealTopTen());  // which a replay must be given
  WriteBytes(folder_.path() / "delvorix-save-1.txt",
             "# file DELVORIX.SCR =" + Hexed(FakeTopTen()) +
                 "\nclock 12:00:00.00\ndate 01-01-1991\nat 9 end\n");
  const std::vector<Action> keys = {
      Hit(Action::Press, Seconds(8), Key{13, 28}), Hit(Action::Release, Seconds(8), Key{13, 28}),
      Hit(Action::Press, Seconds(20), ArrowLeft), Hit(Action::Release, Seconds(20.1), ArrowLeft)};
  const Run plain =
      Play(With(keys, {Do(Action::Look, Seconds(31)), Do(Action::Stop, Seconds(31))}));
  NoRoomForFiles full;
  const Run tried = Play(With(keys, {Do(Action::Rewind, Seconds(30), Seconds(15)),
                                     Do(Action::LoadLatest, Seconds(30.5)),
                                     Do(Action::Look, Seconds(31)), Do(Action::Stop, Seconds(31))}),
                         Session::DefaultOptions(),
                         [&full](Machine& m, uint64_t) { full.Set(m.clock.now >= Seconds(29)); });
  full.Set(false);
  EXPECT_EQ(tried.status, 0);
  EXPECT_EQ(tried.refused, (std::vector<std::string>{"cannot rewind", "cannot load"}));
  EXPECT_GT(tried.pictures, 0);
  ASSERT_EQ(tried.looks.size(), 1u);
  ASSERT_EQ(plain.looks.size(), 1u);
  EXPECT_EQ(tried.looks[0].second, plain.looks[0].second);
  EXPECT_EQ(ReadBytes(folder_.path() / ScoreFileName), RealTopTen());
}

// A game killed outright leaves its replay folder behind: the next one clears those of this
// user that nobody holds, and none that a running game holds, is being made, belongs to
// another or is a link.
TEST_F(SessionTest, StaleReplayFoldersAreClearedAndLiveOnesKept) {
  const fs::path tmp = fs::temp_directory_path();
  auto folder = [&tmp](const std::string& name, bool lock) {
    const fs::path path = tmp / ("delvorix-replay-" + name);
    fs::create_directories(path);
    if (lock) WriteBytes(path / ".lock", "");
    return path;
  };
  const fs::path stale = folder("stale0", true);
  fs::last_write_time(stale / ".lock", fs::file_time_type::clock::now() - std::chrono::hours(1));
  const fs::path held = folder("held00", true);
  fs::last_write_time(held / ".lock", fs::file_time_type::clock::now() - std::chrono::hours(1));
  const int holding = ::open((held / ".lock").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holding, LOCK_EX | LOCK_NB), 0);
  const fs::path making = folder("making", true);  // its game has not locked it yet
  const fs::path older = folder("older0", false);  // no lock: an older game's, maybe running
  const fs::path theirs = folder("theirs", true);
  fs::last_write_time(theirs / ".lock", fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
  const fs::path linked = tmp / "delvorix-replay-linked";
  fs::create_directory_symlink(stale.parent_path() / "elsewhere", linked);
  fs::create_directories(tmp / "elsewhere");
  WriteBytes(tmp / "elsewhere" / ".lock", "");
  fs::last_write_time(tmp / "elsewhere" / ".lock",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));

  const Run run = Play({Do(Action::Look, Seconds(1)), Do(Action::Stop, Seconds(1))});
  ASSERT_EQ(run.looks.size(), 1u);
  EXPECT_FALSE(fs::exists(stale));
  for (const fs::path& kept : {held, making, older, theirs, tmp / "elsewhere"})
    EXPECT_TRUE(fs::exists(kept / ".lock") || fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::exists(tmp / "elsewhere" / ".lock"));
  EXPECT_TRUE(fs::is_symlink(linked));
  ::close(holding);
  std::error_code e;
  for (const fs::path& p : {held, making, older, theirs, linked, tmp / "elsewhere"})
    fs::remove_all(p, e);
}

// A replay's folder is held while it is in use: a game starting meanwhile keeps it.
TEST_F(SessionTest, AReplaysFolderIsHeldWhileItIsInUse) {
  SavedSession save;
  save.end = Seconds(5);
  Session::Options options = Session::DefaultOptions();
  options.lookEveryNs = 0;
  fs::path shadow;
  bool free = true;
  onReplayLook_ = [&] {
    if (!shadow.empty()) return;
    shadow = fs::current_path();  // a load replays in the session's own folder
    const int fd = ::open(".lock", O_RDONLY | O_CLOEXEC);
    free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
  };
  const Run run =
      Play({Do(Action::Look, Seconds(6)), Do(Action::Stop, Seconds(6))}, options, {}, save);
  ASSERT_EQ(run.looks.size(), 1u);
  EXPECT_NE(shadow, folder_.path());
  EXPECT_TRUE(shadow.filename().string().starts_with("delvorix-replay-")) << shadow;
  EXPECT_FALSE(free);
  EXPECT_FALSE(fs::exists(shadow));  // gone with the session
}

// The limit is the start of the current game: a rewind from early in a second game stops
// there, and the first game's end (its score in the top ten) stays as it was.
TEST_F(SessionTest, ARewindStopsAtTheStartOfTheGame) {
  // Level 1 to its time limit, initials ABC, the table, another game.
  std::vector<Action> keys;
  auto key = [&keys](double at, Key k) {
    keys.push_back(Hit(Action::Press, Seconds(at), k));
    keys.push_back(Hit(Action::Release, Seconds(at), k));
  };
  key(8, Key{13, 28});
  key(8.5, ArrowLeft);
  key(9.0, ArrowLeft);
  key(9.5, ArrowLeft);
  key(195, *KeyFromName("a"));
  key(195.2, *KeyFromName("b"));
  key(195.4, *KeyFromName("c"));
  key(204, Key{' ', 57});
  key(206, *KeyFromName("y"));
  const uint64_t at = Seconds(215);
  std::vector<Action> actions = keys;
  actions.push_back(Do(Action::Rewind, at, Seconds(40)));
  actions.push_back(Do(Action::Look, 0));  // the moment play goes on from
  actions.push_back(Do(Action::Stop, 0));
  const Run run = Play(actions);
  ASSERT_EQ(run.looks.size(), 1u);
  const std::string& resumed = run.looks[0].second;
  // Back in the second game, at its start: a fresh score, the first game's entry kept.
  const auto cycle = static_cast<uint64_t>(std::stoll(resumed.substr(resumed.find("Cycle=") + 6)));
  EXPECT_GE(cycle, Seconds(206));
  EXPECT_LT(cycle, Seconds(207));
  EXPECT_EQ(Field(resumed, "Score"), 0);
  EXPECT_EQ(Field(resumed, "Level"), 1);
  EXPECT_EQ(Field(resumed, "EndReason"), 0);
  const std::string scores = ReadBytes(folder_.path() / ScoreFileName);
  EXPECT_EQ(scores.find("ABC"), 0u) << scores;
  EXPECT_EQ(scores.find("ABC", 1), std::string::npos) << scores;
}

// Going back across the end of a game takes its entry in the top ten back out; the same keys
// again put it back once.
TEST_F(SessionTest, ARewindAcrossAGameOverPutsTheTopTenBack) {
  std::vector<Action> keys;
  auto key = [&keys](double at, Key k) {
    keys.push_back(Hit(Action::Press, Seconds(at), k));
    keys.push_back(Hit(Action::Release, Seconds(at), k));
  };
  key(8, Key{13, 28});
  key(8.5, ArrowLeft);
  key(195, *KeyFromName("a"));
  key(195.2, *KeyFromName("b"));
  key(195.4, *KeyFromName("c"));
  key(204, Key{' ', 57});
  std::vector<Action> actions = keys;
  actions.push_back(Do(Action::Rewind, Seconds(205), Seconds(30)));
  actions.push_back(Do(Action::Look, Seconds(176)));
  for (const Action& a : Tail(keys, Seconds(175))) actions.push_back(a);
  actions.push_back(Do(Action::Look, Seconds(205)));
  actions.push_back(Do(Action::Stop, Seconds(205)));
  const Run run = Play(actions);
  ASSERT_EQ(run.looks.size(), 2u);
  EXPECT_EQ(Field(run.looks[0].second, "EndReason"), 0);
  const std::string scores = ReadBytes(folder_.path() / ScoreFileName);
  EXPECT_EQ(scores.find("ABC"), 0u) << scores;
  EXPECT_EQ(scores.find("ABC", 1), std::string::npos) << scores;
}

// What another game wrote into the folder meanwhile is not this session's to take back.
TEST_F(SessionTest, ARewindLeavesATopTenAnotherGameWroteAlone) {
  std::vector<Action> actions = {Hit(Action::Press, Seconds(8), Key{13, 28}),
                                 Hit(Action::Release, Seconds(8), Key{13, 28}),
                                 Do(Action::WriteScores, Seconds(20)),
                                 Do(Action::Rewind, Seconds(30), Seconds(15)),
                                 Do(Action::Look, 0),
                                 Do(Action::Stop, 0)};
  const Run run = Play(actions);
  ASSERT_EQ(run.looks.size(), 1u);
  EXPECT_LT(static_cast<uint64_t>(
                std::stoll(run.looks[0].second.substr(run.looks[0].second.find("Cycle=") + 6))),
            Seconds(20));
  EXPECT_EQ(ReadBytes(folder_.path() / ScoreFileName).find("XYZ"), 0u);
}

// A key held at the moment play goes on from comes up there: after the rewind it does not
// repeat, and the timeline says so, as a session that let it go there would.
TEST_F(SessionTest, AKeyHeldAtTheMomentPlayGoesOnFromComesUp) {
  const Played& p = PlayedLevel();
  const uint64_t held = p.manLost + Seconds(8);
  const uint64_t to = (held + Seconds(1)) / PictureStep * PictureStep;
  std::vector<Action> keys = KeysOf(p.keys, 0, held);
  keys.push_back(Hit(Action::Press, held, ArrowRight));
  std::vector<Action> plain = keys;
  plain.push_back(Hit(Action::Release, to, ArrowRight));
  plain.push_back(Do(Action::Look, to + Seconds(2)));
  plain.push_back(Do(Action::Stop, to + Seconds(2)));
  std::vector<Action> rewound = keys;
  rewound.push_back(Do(Action::Rewind, held + Seconds(3), held + Seconds(3) - to));
  rewound.push_back(Do(Action::Look, to + Seconds(2)));
  rewound.push_back(Do(Action::Stop, to + Seconds(2)));
  const Run a = Play(plain), b = Play(rewound);
  ASSERT_EQ(a.looks.size(), 1u);
  ASSERT_EQ(b.looks.size(), 1u);
  EXPECT_EQ(Field(b.looks[0].second, "Held"), 0);
  EXPECT_EQ(b.looks[0].second, a.looks[0].second);
  ASSERT_FALSE(b.keys.empty());
  EXPECT_EQ(b.keys.back(), (KeyEvent{to, ArrowRight, false}));
}

}  // namespace
