// The top ten across rewinds and loads: going back puts the game folder's score file back
// through the score file's own writer, and a game enters the table once however it was reached.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/session/script.h"
#include "host/session/session.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pckeys.h"
#include "pc/stop.h"
#include "scores/scorefile.h"
#include "shell/startup.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t Seconds(double s) { return static_cast<uint64_t>(s * PitHz); }

// What the player does at a moment: a key, or one of the session's own.
struct Action {
  enum Kind { Key, Rewind, Save, Load, Stop, Call } kind = Key;
  uint64_t at = 0;
  ::Key key{};
  uint64_t back = 0;           // Rewind: how far
  std::function<void()> call;  // Call: something outside the game happens
};

// Plays the actions in their order through the session; after a rewind or a load they go on
// in their order from the moment play resumed. Asked while the files are busy, it runs
// `whileBusy`, as a window answers its events.
class ActionHost final : public Host {
 public:
  std::vector<Action> actions;
  Session* session = nullptr;
  std::optional<SavedSession> saved;
  std::function<void()> whileBusy;
  int busyCalls = 0;

  uint64_t RunUntil(Machine& m, uint64_t until) override {
    if (next_ >= actions.size()) throw ProgramExit{1, "ran out of actions"};
    const Action& a = actions[next_];
    const uint64_t stamp = std::max(a.at, m.clock.now);
    if (stamp > until) return until;
    m.clock.now = stamp;
    ++next_;
    switch (a.kind) {
      case Action::Key:
        KeyDown(m, a.key, stamp);
        session->Pressed(stamp, a.key);
        KeyUp(m, a.key.scan, stamp);
        session->Released(stamp, a.key);
        break;
      case Action::Rewind:
        if (!session->GoBackTo(session->RewindTarget(stamp, a.back)))
          throw ProgramExit{1, "no rewind"};
        break;
      case Action::Save:
        saved = session->Saved(stamp);
        break;
      case Action::Load:
        if (!session->Load(*saved)) throw ProgramExit{1, "no load"};
        break;
      case Action::Stop:
        throw ProgramExit{0, {}};
      case Action::Call:
        a.call();
        break;
    }
    return stamp;
  }
  bool WhileFilesBusy(Machine&) override {
    ++busyCalls;
    if (whileBusy) whileBusy();
    return true;
  }

 private:
  size_t next_ = 0;
};

Action Press(double at, Key key) { return {Action::Key, Seconds(at), key, 0, {}}; }
Action Do(Action::Kind kind, double at, double back = 0) {
  return {kind, Seconds(at), Key{}, Seconds(back), {}};
}
Action Call(double at, std::function<void()> call) {
  return {Action::Call, Seconds(at), Key{}, 0, std::move(call)};
}

// A game of level 1 to its time limit, initials ABC entered at 195 s and the table left at
// 204 s; `from` leaves out the keys before it.
std::vector<Action> GameToTopTen(double from = 0) {
  const std::vector<Action> all = {Press(8, Key{13, 28}),           Press(8.5, ArrowLeft),
                                   Press(195, *KeyFromName("a")),   Press(195.2, *KeyFromName("b")),
                                   Press(195.4, *KeyFromName("c")), Press(204, Key{' ', 57})};
  std::vector<Action> keys;
  for (const Action& a : all)
    if (a.at >= Seconds(from)) keys.push_back(a);
  return keys;
}

std::vector<Action> Then(std::vector<Action> first, const std::vector<Action>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A table of one entry, as another game leaves it.
std::string TableOf(const std::string& initials, double score) {
  TopTen t = EmptyTopTen();
  t[1] = {initials, score, 1, "01-01-1991"};
  return ScoreFileText(t);
}

class SessionScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
      fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder_.path() / name);
  }

  // Runs the actions to their Stop; the host stays for a look at what it saw.
  void Play(std::vector<Action> actions, std::function<void()> whileBusy = {}) {
    auto m = std::make_unique<Machine>();
    m->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
    host_ = std::make_unique<ActionHost>();
    host_->actions = std::move(actions);
    host_->whileBusy = std::move(whileBusy);
    Session session(*m, TheProgram(), *host_, Session::DefaultOptions());
    host_->session = &session;
    m->host = &session;
    try {
      session.Run();
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 0) << e.message;
    }
  }
  std::string Scores() const { return ReadBytes(folder_.path() / ScoreFileName); }

  TempFolder folder_{"session-scores"};
  std::unique_ptr<ActionHost> host_;
};

// A score file that is a link into another folder stays a link, its target gets the older
// table back, and a leftover ".new" link beside either name is never written through.
TEST_F(SessionScoresTest, ThePutBackKeepsTheLinkAndFollowsNoOther) {
  fs::create_directory("shared");
  WriteBytes("shared/table.scr", TableOf("OLD", 100));
  fs::create_symlink("shared/table.scr", ScoreFileName);
  WriteBytes("victim", "not a table");
  fs::create_symlink("victim", "DELVORIX.SCR.new");
  fs::create_symlink("../victim", "shared/table.scr.new");

  // Back across the game's end, then the same keys again.
  Play(Then(Then(GameToTopTen(), {Do(Action::Rewind, 205, 30)}),
            Then(GameToTopTen(175), {Do(Action::Stop, 205)})));
  EXPECT_TRUE(fs::is_symlink(ScoreFileName));
  EXPECT_EQ(fs::read_symlink(ScoreFileName), "shared/table.scr");
  const std::string table = ReadBytes("shared/table.scr");
  EXPECT_EQ(Count(table, "ABC"), 1) << table;
  EXPECT_EQ(Count(table, "OLD"), 1) << table;
  EXPECT_EQ(ReadBytes("victim"), "not a table");
  EXPECT_TRUE(fs::is_symlink("DELVORIX.SCR.new"));
  EXPECT_TRUE(fs::is_symlink("shared/table.scr.new"));
}

// Another game holds the folder's lock at the moment the older table would go back, and writes
// its entry before it lets go: the put-back waits for it, sees the file is no longer what this
// session left there, and leaves the other game's entry in.
TEST_F(SessionScoresTest, ThePutBackWaitsForAnotherGameAndKeepsItsEntry) {
  int lock = -1;
  const auto takeLock = [&] {
    lock = open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  };
  const auto otherGameWrites = [&] {
    if (lock < 0) return;
    TopTen t;
    ASSERT_EQ(ReadScoreFile(t), ScoreRead::Read);
    t[11] = {"XYZ", 9000, 3, "01-01-1991"};
    SortTopTen(t);
    WriteBytes("other.new", ScoreFileText(t));
    fs::rename("other.new", ScoreFileName);
    close(lock);
    lock = -1;
  };
  Play(
      Then(GameToTopTen(), {Call(205, takeLock), Do(Action::Rewind, 205, 30), Do(Action::Stop, 0)}),
      otherGameWrites);
  EXPECT_GT(host_->busyCalls, 0) << "the put-back never waited for the lock";
  EXPECT_EQ(lock, -1);
  const std::string table = Scores();
  EXPECT_EQ(table.find("XYZ"), 0u) << table;
  EXPECT_EQ(Count(table, "ABC"), 1) << table;
}

// A game reached through a load enters the top ten once: loaded, played to its end, then taken
// back to before the save's moment and played the same way again. The table the game folder
// gets back there is the one it held when the save was loaded, since play was live only from
// then on; a table in the save is never the folder's.
TEST_F(SessionScoresTest, AGameReachedThroughALoadEntersTheTopTenOnce) {
  struct Case {
    const char* name;
    std::string atStart;  // the game folder's table when the session begins; "" none
    bool otherGame;       // another game enters OTH before the save, which the save never saw
    double back;          // how far the rewind at 205 s goes
  };
  const Case cases[] = {
      {"no table before", "", false, 60},
      {"a table before", TableOf("OLD", 100), false, 60},
      {"another game's entry before the save", TableOf("OLD", 100), true, 60},
      {"back to after the save's moment", TableOf("OLD", 100), true, 40},
      {"back to just after it, before any copy of the live play", TableOf("OLD", 100), true, 54.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ScoreFileName);
    if (!c.atStart.empty()) WriteBytes(ScoreFileName, c.atStart);
    std::vector<Action> actions = GameToTopTen();
    actions.insert(actions.begin() + 2, {Do(Action::Save, 150), Do(Action::Load, 151)});
    if (c.otherGame)
      actions.insert(actions.begin() + 2,
                     Call(100, [] { WriteBytes(ScoreFileName, TableOf("OTH", 5000)); }));
    const double to = 205 - c.back;
    Play(Then(Then(actions, {Do(Action::Rewind, 205, c.back)}),
              Then(GameToTopTen(to), {Do(Action::Stop, 206)})));
    const std::string table = Scores();
    EXPECT_EQ(Count(table, "ABC"), 1) << table;
    EXPECT_EQ(Count(table, "OTH"), c.otherGame ? 1 : 0) << table;
    EXPECT_EQ(Count(table, "OLD"), !c.atStart.empty() && !c.otherGame ? 1 : 0) << table;
  }
}

// A score file that is no plain file (a FIFO nobody writes, a link to an endless device) is
// never waited on nor read without end: the session starts, plays and goes back as usual, and
// leaves it as it is.
TEST_F(SessionScoresTest, AScoreFileThatIsNoPlainFileNeitherStopsNorFillsTheSession) {
  struct Case {
    const char* name;
    std::function<void()> make;
    fs::file_type type;
  };
  const Case cases[] = {
      {"a FIFO", [] { ASSERT_EQ(mkfifo(ScoreFileName, 0644), 0); }, fs::file_type::fifo},
      {"a link to /dev/zero", [] { fs::create_symlink("/dev/zero", ScoreFileName); },
       fs::file_type::character},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ScoreFileName);
    c.make();
    Play(Then(GameToTopTen(), {Do(Action::Rewind, 205, 30), Do(Action::Stop, 0)}));
    EXPECT_EQ(fs::status(ScoreFileName).type(), c.type);
  }
}

// A damaged table set aside at the game's end goes back into the score file on a rewind, and
// the set-aside copy goes only then: where another game's table stands in the score file
// meanwhile, the damaged one stays set aside, never lost.
TEST_F(SessionScoresTest, ASetAsideTableGoesOnlyWhereTheDamagedOneCameBack) {
  const std::string damaged = "ABC, 900\r\n";
  for (const bool otherGame : {false, true}) {
    SCOPED_TRACE(otherGame ? "another game wrote meanwhile" : "nobody else wrote");
    fs::remove(ScoreFileName);
    fs::remove("DELVORIX.BAD");
    WriteBytes(ScoreFileName, damaged);
    std::vector<Action> actions = GameToTopTen();
    if (otherGame)
      actions.push_back(Call(204.5, [] { WriteBytes(ScoreFileName, TableOf("XYZ", 1)); }));
    Play(Then(actions, {Do(Action::Rewind, 205, 30), Do(Action::Stop, 0)}));
    EXPECT_EQ(ReadBytes("DELVORIX.BAD"), otherGame ? damaged : "");
    EXPECT_EQ(fs::exists("DELVORIX.BAD"), otherGame);
    EXPECT_EQ(Scores(), otherGame ? TableOf("XYZ", 1) : damaged);
  }
}

// Another game writes the score file while this one plays on without a look at it; later this
// game enters the top ten, and the player goes back to before or after that other write. The
// other game's entry is never lost, this game's enters once, whichever side of it the rewind
// lands on.
TEST_F(SessionScoresTest, ARewindAfterTheScoreFileChangedUnderneathKeepsTheOtherEntry) {
  struct Case {
    const char* name;
    double back;  // how far the rewind at 205 s goes; the other game writes at 100 s
  };
  const Case cases[] = {
      {"back to before the other write", 120},
      {"back to after it", 60},
      {"back to after it, just before the game's end", 15},
  };
  TopTen both = EmptyTopTen();
  both[1] = {"OLD", 100, 1, "01-01-1991"};
  both[2] = {"OTH", 5000, 2, "01-01-1991"};
  SortTopTen(both);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ScoreFileName);
    WriteBytes(ScoreFileName, TableOf("OLD", 100));
    std::vector<Action> actions = GameToTopTen();
    actions.insert(actions.begin() + 2, Call(100, [&] {
                     WriteBytes("other.new", ScoreFileText(both));
                     fs::rename("other.new", ScoreFileName);
                   }));
    const double to = 205 - c.back;
    Play(Then(Then(actions, {Do(Action::Rewind, 205, c.back)}),
              Then(GameToTopTen(to), {Do(Action::Stop, 206)})));
    const std::string table = Scores();
    EXPECT_EQ(Count(table, "ABC"), 1) << table;
    EXPECT_EQ(Count(table, "OTH"), 1) << table;
    EXPECT_EQ(Count(table, "OLD"), 1) << table;
  }
}

}  // namespace
