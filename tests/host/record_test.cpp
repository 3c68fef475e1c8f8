// A session played in the window with --record replays headless to the same keys at the same
// emulated cycles and the same final picture.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/hosts.h"
#include "host/push_key.h"
#include "own_display.h"
#include "pc/display.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/keys.h"
#include "runtime/timer.h"
#include "temp_folder.h"
#include "test_hosts.h"

namespace {

namespace fs = std::filesystem;

struct Received {
  Key key;
  uint64_t at = 0;
  bool operator==(const Received&) const = default;
};

// What one run of the probe program saw.
struct Log {
  std::vector<Received> keys;
  std::vector<uint8_t> finalScreen = std::vector<uint8_t>(ScreenWidth * ScreenHeight);
  std::string startClock, startDate;
  uint64_t lastPoll = 0;  // emulated time of the last poll
  std::atomic<bool> running{false};
  // For the player's thread: keys read so far, the last one's scan code, and whether a poll
  // has come since.
  std::atomic<int> received{0}, lastScan{0};
  std::atomic<bool> polledSince{false};
  std::atomic<bool> held{false};  // a key is held down, as the keyboard sees it
};

// Polls keys like the game's main loop and draws a mark for each, until it reads q.
void Probe(Machine& m, Log& log) {
  GraphicsScreen(m);
  log.startClock = ReadClock(m);
  log.startDate = ReadDate(m);
  log.running = true;
  for (int n = 0;;) {
    const Key k = PollKey(m);
    if (m.clock.now > log.lastPoll) log.polledSince = true;
    log.held = m.keyboard.held;
    log.lastPoll = m.clock.now;
    if (k.ascii == 0 && k.scan == 0) {
      IdleForKey(m);
      continue;
    }
    log.keys.push_back({k, m.clock.now});
    log.lastScan = k.scan;
    log.polledSince = false;
    ++log.received;
    const int x = 4 + 8 * (n % 78), y = 4 + 40 * (n / 78);
    FillBox(m, x, y, x + 5, y + k.scan / 8, 1 + k.ascii % 15);
    ++n;
    if (k.ascii == 'q') break;
  }
  WaitTicks(m, 3);
  RenderShown(m, std::span<uint8_t, ScreenWidth * ScreenHeight>(log.finalScreen));
}

void Push(Uint32 type, SDL_Scancode code, uint16_t mod) { PushKey(type, code, mod); }

// Waits for what the probe has read to come true; a generous deadline, since a loaded machine may
// be slow to run either thread. What the player then does never depends on how long it slept.
void Await(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A tap: down and up together, so that no real-time delay between them can outlast the
// keyboard's 500 ms before a repeat.
void Tap(SDL_Scancode code, uint16_t mod) {
  Push(SDL_KEYDOWN, code, mod);
  Push(SDL_KEYUP, code, mod);
}

enum class Ending { PressQ, CloseWindow };

// A player at the keyboard: taps, Shift, a held arrow that repeats, the keypad, and then q or
// the window's close button. Each key goes once the probe has read the one before.
void Player(const Log& log, Ending ending) {
  const auto received = [&log](int n) { return [&log, n] { return log.received >= n; }; };
  Await([&log] { return log.running.load(); });
  Tap(SDL_SCANCODE_A, KMOD_NONE);
  Await(received(1));
  Tap(SDL_SCANCODE_B, KMOD_LSHIFT);
  Await(received(2));
  // Held until its first repeat, 500 ms of the game's time later. Another window on the same
  // X server may take the focus meanwhile, which lets go of every key: then it is pressed again.
  for (int presses = 1; presses <= 5; ++presses) {
    Push(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, KMOD_NONE);
    const int pressed = 2 + presses;
    Await([&log, pressed] {
      return log.received > pressed || (log.received == pressed && !log.held);
    });
    if (log.received > pressed) break;
  }
  Push(SDL_KEYUP, SDL_SCANCODE_RIGHT, KMOD_NONE);
  Tap(SDL_SCANCODE_KP_8, KMOD_NONE);
  Await([&log] { return log.lastScan == 72 && log.polledSince; });
  if (ending == Ending::CloseWindow) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return;
  }
  Tap(SDL_SCANCODE_F11, KMOD_NONE);  // the window's own: never recorded
  Tap(SDL_SCANCODE_Q, KMOD_NONE);
}

std::string Show(const std::vector<Received>& keys) {
  std::ostringstream out;
  for (const Received& r : keys)
    out << int(r.key.ascii) << "/" << int(r.key.scan) << "@" << r.at << " ";
  return out.str();
}

// The window's sessions, each on a display of its own: the focus stays with the window.
using RecordAndReplay = OnOwnDisplay;

TEST_F(RecordAndReplay, AWindowSessionReplaysHeadlessToTheSameCycleAndPicture) {
  const std::string path = testing::TempDir() + "record_test_session.txt";
  std::remove(path.c_str());

  Log played;
  std::thread player(Player, std::cref(played), Ending::PressQ);
  WindowOptions recording;
  recording.recordPath = path;
  const int windowStatus = RunWindow(recording, [&](Machine& m) { Probe(m, played); });
  player.join();
  ASSERT_EQ(windowStatus, 0);

  // What the window delivered, as PollKey gives it: the cursor block reads like the keypad.
  ASSERT_GE(played.keys.size(), 6u) << Show(played.keys);
  EXPECT_EQ(played.keys[0].key, (Key{'a', 30}));
  EXPECT_EQ(played.keys[1].key, (Key{'B', 48}));
  size_t rights = 0;
  while (2 + rights < played.keys.size() && played.keys[2 + rights].key == Key{0, 77}) ++rights;
  // A repeat comes the keyboard's delay after its press, to the cycle.
  bool repeated = false;
  for (size_t i = 2; i < 2 + rights; ++i)
    for (size_t j = i + 1; j < 2 + rights; ++j)
      repeated |= played.keys[j].at - played.keys[i].at == TypematicDelayCycles;
  EXPECT_TRUE(repeated) << "a held arrow repeats: " << Show(played.keys);
  ASSERT_EQ(played.keys.size(), 2 + rights + 2) << Show(played.keys);
  EXPECT_EQ(played.keys[2 + rights].key, (Key{0, 72}));
  EXPECT_EQ(played.keys.back().key, (Key{'q', 16}));
  for (size_t i = 1; i < played.keys.size(); ++i)
    EXPECT_LT(played.keys[i - 1].at, played.keys[i].at) << "key " << i;

  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_FALSE(text.str().empty()) << "nothing recorded at " << path;
  EXPECT_EQ(text.str().find("f11"), std::string::npos) << text.str();

  Log replayed;
  const int headlessStatus = RunHeadless(path, "", [&](Machine& m) { Probe(m, replayed); });
  EXPECT_EQ(headlessStatus, 0);
  EXPECT_EQ(replayed.startClock, played.startClock);
  EXPECT_EQ(replayed.startDate, played.startDate);
  EXPECT_EQ(Show(replayed.keys), Show(played.keys)) << text.str();
  EXPECT_TRUE(replayed.finalScreen == played.finalScreen);
  EXPECT_EQ(replayed.lastPoll, played.lastPoll);
  std::remove(path.c_str());
}

TEST_F(RecordAndReplay, AClosedWindowReplaysToTheMomentOfTheClose) {
  const std::string path = testing::TempDir() + "record_test_closed.txt";
  std::remove(path.c_str());

  Log played;
  std::thread player(Player, std::cref(played), Ending::CloseWindow);
  WindowOptions recording;
  recording.recordPath = path;
  const int windowStatus = RunWindow(recording, [&](Machine& m) { Probe(m, played); });
  player.join();
  ASSERT_EQ(windowStatus, 0);
  ASSERT_GE(played.keys.size(), 4u) << Show(played.keys);
  EXPECT_EQ(played.keys.back().key, (Key{0, 72}));
  EXPECT_GT(played.lastPoll, played.keys.back().at);

  Log replayed;
  EXPECT_EQ(RunHeadless(path, "", [&](Machine& m) { Probe(m, replayed); }), 0);
  EXPECT_EQ(Show(replayed.keys), Show(played.keys));
  EXPECT_EQ(replayed.lastPoll, played.lastPoll);
  std::remove(path.c_str());
}

// A shared session is watched, not obeyed: its dumps and shots write nothing, not even over the
// score file or a file of the user's, unless the user gives them a folder of their own.
TEST(Replay, WritesNoShotsOrDumpsUnlessGivenAFolder) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const TempFolder game("replay-outputs");
  WriteBytes("DELVORIX.SCR", "the player's scores");
  WriteBytes("notes.txt", "the user's notes");
  fs::create_directories("out");
  WriteBytes("out/notes.txt", "kept too");
  WriteBytes("session.txt",
             "at 0.1 dump DELVORIX.SCR\nat 0.1 shot notes.txt\nat 0.1 dump state.txt\n"
             "at 0.2 end\n");
  const struct Case {
    const char* outputs;
    int status;
    const char* says;
  } cases[] = {
      {"", 0, "delvorix: a replay writes none of its shots and dumps"},
      {"out", 1, "delvorix: session.txt:1: will not write over the game's own file DELVORIX.SCR"},
  };
  for (const Case& c : cases) {
    WindowOptions options;
    options.replayPath = "session.txt";
    options.replayOutputs = c.outputs;
    testing::internal::CaptureStderr();
    const int status = RunWindow(options, [](Machine& m) { PollForever(m); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.outputs;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.outputs << ": " << err;
    EXPECT_EQ(ReadBytes("DELVORIX.SCR"), "the player's scores");
    EXPECT_EQ(ReadBytes("notes.txt"), "the user's notes");
    EXPECT_FALSE(fs::exists("state.txt"));
  }
  EXPECT_FALSE(fs::exists("out/DELVORIX.SCR"));

  // Into its folder it writes what it names, but nothing over what is there.
  WriteBytes("session.txt", "at 0.1 dump state.txt\nat 0.1 shot notes.txt\nat 0.2 end\n");
  WindowOptions options;
  options.replayPath = "session.txt";
  options.replayOutputs = "out";
  testing::internal::CaptureStderr();
  const int status = RunWindow(options, [](Machine& m) { PollForever(m); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("session.txt:2: will not write over out/notes.txt: File exists"),
            std::string::npos)
      << err;
  EXPECT_NE(ReadBytes("out/state.txt").find("Cycle="), std::string::npos);
  EXPECT_EQ(ReadBytes("out/notes.txt"), "kept too");
  EXPECT_EQ(ReadBytes("notes.txt"), "the user's notes");
}

// A recording that cannot be written ends the run with a word and a failed status.
TEST(Record, OntoAFullDiskSaysWhyAndFails) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  WindowOptions options;
  options.recordPath = "/dev/full";
  testing::internal::CaptureStderr();
  const int status = RunWindow(options, [](Machine&) { ADD_FAILURE() << "the game ran"; });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("delvorix: cannot write /dev/full: No space left on device\n"),
            std::string::npos)
      << err;
}

// Plays a session in the window whose recording outgrows a disk that fills after 1 KB, and
// ends with the window's status.
[[noreturn]] void RecordOntoAFillingDisk(const std::string& path) {
  // Past the limit a write fails with EFBIG instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
  const rlimit small{1024, 1024};
  setrlimit(RLIMIT_FSIZE, &small);
  Log played;
  std::thread player([&played] {
    while (!played.running) Pause(5);
    for (int i = 0; i < 40; ++i) {  // some 2 KB of recording
      Push(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE);
      Push(SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE);
      Pause(10);
    }
    Push(SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_NONE);
    Push(SDL_KEYUP, SDL_SCANCODE_Q, KMOD_NONE);
  });
  WindowOptions options;
  options.recordPath = path;
  const int status = RunWindow(options, [&](Machine& m) { Probe(m, played); });
  player.join();
  std::fprintf(stderr, "keys %zu, status %d\n", played.keys.size(), status);
  std::exit(0);
}

// The disk fills during the session: the game plays on, and at its end the window says which
// file could not be written and why, and fails.
TEST(Record, ADiskThatFillsDuringTheSessionFailsTheRun) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY is not set)";
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const TempFolder folder("record-fills");
  const std::string path = (folder.path() / "s.txt").string();
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(RecordOntoAFillingDisk(path), testing::ExitedWithCode(0),
              "delvorix: cannot write .*s.txt: File too large\nkeys [0-9]+, status 1\n");
}

}  // namespace
