// The window's close button, Ctrl+C, SIGTERM and SIGHUP end the program as the quit question
// answered Y does: from any wait, with the cleared text screen and exit status 0; a score being
// initialled is written first.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/hosts.h"
#include "host/x_client.h"
#include "own_display.h"
#include "pc/clock.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "scores/scorefile.h"
#include "scores/topten.h"
#include "screen_checks.h"
#include "state/game.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// How the game was waiting when the end came.
struct Wait {
  const char* name;
  void (*run)(Machine&);
};

const Wait WaitCases[] = {
    {"a long wait", [](Machine& m) { WaitSeconds(m, 100000); }},
    {"a key wait", [](Machine& m) { WaitKey(m); }},
    {"a dialog's Y/N wait",
     [](Machine& m) {
       std::string answer;
       WaitAllowedKey(m, "YyNn", answer);
     }},
    {"the main loop's polls",
     [](Machine& m) {
       for (;;) {
         PollKey(m);
         IdleForKey(m);
         PrintAtPixel(m, "TIME 0:00", 500, 1, 15, 1);
       }
     }},
    {"a page switch", [](Machine& m) { ShowPage(m, PageAux); }},
};

// What a run saw of its own end.
struct Seen {
  bool before = false;      // the game got as far as the quit
  bool workDone = false;    // what it did between the quit and its next wait
  bool after = false;       // a wait returned after the quit
  bool textScreen = false;  // the cleared text screen when the end passed through the game
  uint64_t quitAt = 0, endedAt = 0;
};

bool ClearedTextScreen(const Display& d) {
  if (d.graphicsMode) return false;
  for (size_t i = 0; i < d.text.chars.size(); ++i)
    if (d.text.chars[i] != ' ' || d.text.attrs[i] != 0) return false;
  return true;
}

// Draws, quits by `quit`, draws again and waits by `wait`; notes how far it got.
void QuitDuring(Machine& m, Seen& seen, const std::function<void()>& quit, const Wait& wait) {
  GraphicsScreen(m);
  FillBox(m, 100, 50, 300, 120, 14);
  WaitTicks(m, 2);
  seen.before = true;
  seen.quitAt = m.clock.now;
  quit();
  FillBox(m, 0, 0, 9, 9, 4);  // the game is never cut off between two waits
  seen.workDone = true;
  try {
    wait.run(m);
  } catch (const ProgramExit&) {
    seen.textScreen = ClearedTextScreen(m.display);
    seen.endedAt = m.clock.now;
    throw;
  }
  seen.after = true;
}

void ExpectEndedLikeQuitting(int status, const Seen& seen, const std::string& name) {
  EXPECT_EQ(status, 0) << name;
  EXPECT_TRUE(seen.before) << name;
  EXPECT_TRUE(seen.workDone) << name;
  EXPECT_FALSE(seen.after) << name;
  EXPECT_TRUE(seen.textScreen) << name;
  // At the next wait, not when something else would have ended it much later.
  EXPECT_LE(seen.endedAt, seen.quitAt + 5 * PitHz) << name;
}

bool SameHandler(int signal, const struct sigaction& before) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler == before.sa_handler;
}

// ---- Headless ----

TEST(QuitHeadless, ASignalEndsTheRunAtTheNextWaitWithTheTextScreen) {
  const fs::path dir = ScratchDir("headless");
  // The script would end the run at 20 s, without the text screen.
  std::ofstream(dir / "s.txt") << "at 20 end\n";
  struct sigaction intBefore {
  }, termBefore{};
  sigaction(SIGINT, nullptr, &intBefore);
  sigaction(SIGTERM, nullptr, &termBefore);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Wait& wait : WaitCases) {
      const std::string name = std::string(strsignal(signal)) + " before " + wait.name;
      Seen seen;
      const int status = RunHeadless((dir / "s.txt").string(), "", [&](Machine& m) {
        QuitDuring(
            m, seen, [&] { raise(signal); }, wait);
      });
      ExpectEndedLikeQuitting(status, seen, name);
      EXPECT_TRUE(SameHandler(SIGINT, intBefore) && SameHandler(SIGTERM, termBefore))
          << name << ": the signals are given back after the run";
    }
  }
}

TEST(QuitHeadless, ASignalThatWasIgnoredStaysIgnored) {
  // A job started in the background ignores Ctrl+C; the game keeps to that.
  const fs::path dir = ScratchDir("ignored");
  std::ofstream(dir / "s.txt") << "at 100 end\n";
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &before);
  bool after = false;
  const int status = RunHeadless((dir / "s.txt").string(), "", [&](Machine& m) {
    raise(SIGINT);
    WaitTicks(m, 5);
    after = true;
  });
  sigaction(SIGINT, &before, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(after);
}

// ---- The window, in this process ----

using QuitWindow = OnOwnDisplay;

void PushQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// Ends a run that the quit under test failed to end, through SDL's quit, long after the quit:
// the run then fails its checks instead of waiting for ever.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return over_; })) PushQuit();
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      over_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  std::thread thread_;
};

void CloseFromTheWindowManager() {
  XClient x;
  ASSERT_TRUE(x.ok()) << "cannot talk to the X server";
  // On a loaded machine the server may learn of the window a little later: SDL sends what it
  // has when it pumps its events.
  std::optional<Window> w = x.WindowOf(getpid());
  for (int i = 0; i < 100 && !w; ++i) {
    SDL_PumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w = x.WindowOf(getpid());
  }
  ASSERT_TRUE(w) << "no window of this process";
  x.RequestClose(*w);
}

TEST_F(QuitWindow, CloseButtonAndSignalsEndLikeQuittingFromAnyWait) {
  const struct Way {
    const char* name;
    std::function<void()> quit;
  } ways[] = {
      {"the close button", CloseFromTheWindowManager},
      {"SDL's quit", PushQuit},
      {"SIGINT", [] { raise(SIGINT); }},
      {"SIGTERM", [] { raise(SIGTERM); }},
      {"SIGHUP", [] { raise(SIGHUP); }},
  };
  for (const Way& way : ways) {
    for (const Wait& wait : WaitCases) {
      const std::string name = std::string(way.name) + " before " + wait.name;
      Seen seen;
      const int status = RunWindow({}, [&](Machine& m) {
        const Watchdog watchdog;
        QuitDuring(m, seen, way.quit, wait);
      });
      ExpectEndedLikeQuitting(status, seen, name);
    }
  }
}

// ---- The real program ----

// The program started in `dir` with Ctrl+C, SIGTERM and SIGHUP at their defaults, as from a
// shell.
class Child {
 public:
  Child(const fs::path& dir, std::vector<std::string> args) : dir_(dir) {
    args.insert(args.begin(), DELVORIX_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
    posix_spawn_file_actions_addopen(&files, 1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&pid_, argv[0], &files, &attr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  bool Running() {
    if (status_) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    status_ = raw;
    return false;
  }
  // Waits, a bounded while, until `ready` holds; false if the program ended first or never got
  // there.
  bool WaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 3000; ++i) {
      if (!Running()) return false;
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The quit signals are caught: the program has set up its handlers.
  bool CatchesQuitSignals() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      const unsigned long long all =
          1ULL << (SIGINT - 1) | 1ULL << (SIGTERM - 1) | 1ULL << (SIGHUP - 1);
      return (caught & all) == all;
    }
    return false;
  }
  // The exit status, or a description of how it did not exit; kills it after a bounded while.
  std::string Outcome() {
    for (int i = 0; i < 3000 && Running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!status_) return "still running";
    if (WIFSIGNALED(*status_)) return std::string("killed by ") + strsignal(WTERMSIG(*status_));
    return "exit " + std::to_string(WEXITSTATUS(*status_));
  }
  std::string Err() const { return ReadBytes(dir_ / "err.txt"); }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A game folder with the picture files, or nothing when they are not built.
std::optional<fs::path> GameFolder(const std::string& name) {
  const fs::path build = DELVORIX_BUILD_DIR;
  if (!fs::exists(build / "DELVORIX.OVL") || !fs::exists(build / "DELVORIX.OV1"))
    return std::nullopt;
  const fs::path dir = ScratchDir(name);
  fs::copy_file(build / "DELVORIX.OVL", dir / "DELVORIX.OVL");
  fs::copy_file(build / "DELVORIX.OV1", dir / "DELVORIX.OV1");
  return dir;
}

TEST(QuitProgram, ASignalEndsALongHeadlessRunWithStatusZero) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string name = strsignal(signal);
    const auto dir = GameFolder("headless_" + std::to_string(signal));
    if (!dir) GTEST_SKIP() << "the picture files are not built";
    // Reaching the end of this script would fail the run: only the signal ends it with 0.
    std::ofstream(*dir / "s.txt") << "at 1 shot title.png\n"
                                     "at 200000000 shot /nonexistent/never.png\n";
    Child child(*dir, {"--headless", "s.txt"});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.WaitFor([&] {
      return child.CatchesQuitSignals() && fs::exists(*dir / "title.png");
    })) << name
        << ": " << child.Outcome() << " " << child.Err();
    kill(child.pid(), signal);
    EXPECT_EQ(child.Outcome(), "exit 0") << name << ": " << child.Err();
  }
}

class QuitProgramWindow : public QuitWindow {};

TEST_F(QuitProgramWindow, SignalsAndTheCloseButtonEndTheTitleWithStatusZero) {
  XClient x;
  ASSERT_TRUE(x.ok()) << "cannot talk to the X server";
  const struct Way {
    const char* name;
    int signal;                  // 0: the close button
    const char* scoreFile = "";  // "fifo", "zero": DELVORIX.SCR is no plain file
  } ways[] = {{"SIGINT", SIGINT},
              {"SIGTERM", SIGTERM},
              {"SIGHUP", SIGHUP},
              {"the close button", 0},
              // Such a score file is never waited on nor read without end at the start.
              {"SIGTERM, the score file a FIFO", SIGTERM, "fifo"},
              {"SIGTERM, the score file a link to /dev/zero", SIGTERM, "zero"}};
  const char* const oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string keptConfig = oldConfig ? oldConfig : "";
  for (const Way& way : ways) {
    const auto dir =
        GameFolder(std::string("window_") + std::to_string(way.signal) + way.scoreFile);
    if (!dir) GTEST_SKIP() << "the picture files are not built";
    if (std::string(way.scoreFile) == "fifo") {
      ASSERT_EQ(mkfifo((*dir / "DELVORIX.SCR").c_str(), 0644), 0);
    }
    if (std::string(way.scoreFile) == "zero")
      fs::create_symlink("/dev/zero", *dir / "DELVORIX.SCR");
    // A config folder of its own, to see the window remembered at the end.
    setenv("XDG_CONFIG_HOME", (*dir / "config").c_str(), 1);
    Child child(*dir, {});
    if (oldConfig) {
      setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    ASSERT_GT(child.pid(), 0);
    // Its window is up: the title is being shown, which takes seconds.
    std::optional<Window> window;
    ASSERT_TRUE(child.WaitFor([&] {
      window = x.WindowOf(child.pid());
      return window.has_value() && child.CatchesQuitSignals();
    })) << way.name
        << ": " << child.Outcome() << " " << child.Err();
    if (way.signal)
      kill(child.pid(), way.signal);
    else
      x.RequestClose(*window);
    EXPECT_EQ(child.Outcome(), "exit 0") << way.name << ": " << child.Err();
    EXPECT_TRUE(fs::exists(*dir / "config" / "delvorix" / "window.conf"))
        << way.name << ": the window is not remembered";
  }
}

// ---- A score being initialled ----

// A machine with a game whose score enters the top ten, in a folder of its own.
struct InitialsGame {
  explicit InitialsGame(Machine& m) : game(m) {
    GraphicsScreen(m);
    game.Score = 1234;
    game.Level = 2;
  }
  Game game;
};

// Lets the host under it run and, once the initials show the letter A, ends the program by
// `quit`, once.
class QuitAtTheInitials : public Host {
 public:
  QuitAtTheInitials(Host& inner, std::function<void()> quit)
      : inner_(inner), quit_(std::move(quit)) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    if (!quit_done_ && TextAt(m.display, 16, 48, 1, 15, 1) == "A") {
      quit_done_ = true;
      quit_();
    }
    return inner_.RunUntil(m, until);
  }

 private:
  Host& inner_;
  std::function<void()> quit_;
  bool quit_done_ = false;
};

// The folder a test's game writes its score file in; the old working folder comes back after.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : home_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(home_); }

 private:
  fs::path home_;
};

TEST_F(QuitWindow, TheEndDuringTheInitialsWritesTheAnnouncedScore) {
  const struct Way {
    const char* name;
    std::function<void()> quit;
  } ways[] = {
      {"the close button", CloseFromTheWindowManager},
      {"SIGINT", [] { raise(SIGINT); }},
      {"SIGTERM", [] { raise(SIGTERM); }},
      {"SIGHUP", [] { raise(SIGHUP); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const fs::path dir = ScratchDir("initials");
    const InFolder in(dir);
    WindowOptions options;
    options.wrap = [&](Host& inner) {
      return std::make_unique<QuitAtTheInitials>(inner, way.quit);
    };
    bool ended = false;
    const int status = RunWindow(options, [&](Machine& m) {
      const Watchdog watchdog;
      InitialsGame g(m);
      KeyDown(m, Key{'a', 30}, m.clock.now);
      KeyUp(m, 30, m.clock.now);
      try {
        EnterTopTen(g.game);
      } catch (const ProgramExit&) {
        ended = true;
        throw;
      }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ended) << "the program went on";
    TopTen table;
    ASSERT_EQ(ReadScoreFile(table), ScoreRead::Read);
    EXPECT_EQ(table[1].Initials, "A");
    EXPECT_EQ(table[1].EntryScore, 1234);
    EXPECT_EQ(table[1].EntryLevel, 2);
  }
}

TEST(QuitProgram, ASignalAtTheInitialsWritesTheEntryThenEnds) {
  const struct Case {
    const char* name;
    int signal;
    const char* typed;  // script lines before the signal
    const char* initials;
  } cases[] = {
      {"SIGTERM after one letter", SIGTERM, "at 195 key a\n", "A"},
      {"SIGINT after two letters", SIGINT, "at 195 key a\nat 195.2 key b\n", "AB"},
      {"SIGHUP before any letter", SIGHUP, "", "???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = GameFolder(std::string("initials_") + std::to_string(c.signal));
    if (!dir) GTEST_SKIP() << "the picture files are not built";
    // Level 1 to the time limit with two gold pieces; the initials are asked from about 190 s.
    // The shot says the letters are in; the end of the script would fail the run.
    std::ofstream(*dir / "s.txt") << "at 8 key enter\nat 8.5 key left\nat 9.0 key left\n"
                                     "at 9.5 key left\n"
                                  << c.typed
                                  << "at 196 shot asking.png\n"
                                     "at 200000000 shot /nonexistent/never.png\n";
    Child child(*dir, {"--headless", "s.txt"});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.WaitFor([&] { return fs::exists(*dir / "asking.png"); }))
        << child.Outcome() << " " << child.Err();
    kill(child.pid(), c.signal);
    EXPECT_EQ(child.Outcome(), "exit 0") << child.Err();
    const std::string table = ReadBytes(*dir / "DELVORIX.SCR");
    EXPECT_EQ(table.substr(0, table.find(',') + 1), std::string(c.initials) + ",") << table;
  }
}

}  // namespace
