// What every host does with the keys it hands the game: each key down once and up once, all of
// them up when the focus goes, the wish to pause, and the recording of it all.
#include "host/session/held_keys.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/session/script.h"
#include "host/session/script_recorder.h"
#include "pc/machine.h"
#include "pc/pckeys.h"
#include "pc/stop.h"
#include "runtime/keys.h"
#include "temp_folder.h"

namespace {

// Runs HeldKeys against a Machine and checks both ends: what the machine's keyboard is left with
// and what a ScriptRecorder writes. Tests that compare whole recordings hand their steps to
// Record, which plays them and returns the recorded commands without their times. The wish to
// pause lives in the machine's keyboard: Away can raise it, a key or Back drops it, and
// TakePauseWish takes it for the game. NotePauseTaken then carries a taken wish into the
// recording, so it has to be called after the taking.
constexpr Key A{'a', 30}, B{'b', 48};
// Two keys and a button of another device, so that ReleaseDevice can let go of the button alone.
constexpr HeldKeys::Source KeyA{-1, 4}, KeyB{-1, 5}, PadButton{7, 0};

// The recorded lines after the clock and date, without their stamps.
std::vector<std::string> Recorded(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("at ")) continue;
    // The search starts at 3, past "at ", so the space it finds is the one after the stamp: "at
    // 1.000000000 press p" gives "press p".
    lines.push_back(line.substr(line.find(' ', 3) + 1));
  }
  return lines;
}

class HeldKeysTest : public ::testing::Test {
 protected:
  // Runs `steps` on keys that record into a file and gives what was recorded.
  std::vector<std::string> Record(const std::function<void(HeldKeys&)>& steps) {
    const auto path = (ScratchDir("held") / "session.txt").string();
    {
      // Both objects are gone before the file is read back. The keys hold a pointer to the
      // recorder, so they are declared after it and destroyed first.
      ScriptRecorder recorder(path, *m);
      HeldKeys keys(&recorder);
      steps(keys);
    }
    return Recorded(ReadBytes(path));
  }
  // Record binds its recorder to the machine of that moment, so a test that wants a fresh one
  // replaces it before calling Record, not within the steps.
  std::unique_ptr<Machine> m = std::make_unique<Machine>();
};

TEST_F(HeldKeysTest, AKeyGoesDownOnceAndUpOnceAndEachIsRecorded) {
  const auto lines = Record([&](HeldKeys& keys) {
    EXPECT_TRUE(keys.Press(*m, KeyA, A, 10));
    EXPECT_FALSE(keys.Press(*m, KeyA, A, 20)) << "down already";
    EXPECT_TRUE(keys.Up(*m, KeyA, 30));
    EXPECT_FALSE(keys.Up(*m, KeyA, 40)) << "up already";
    EXPECT_FALSE(keys.Release(*m, KeyB, 50)) << "never down";
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"press a", "release a"}));
  // An assertion that stops the test, since front() on an empty buffer is undefined.
  ASSERT_EQ(m->keyboard.buffer.size(), 1u);
  EXPECT_EQ(m->keyboard.buffer.front(), A);
  EXPECT_FALSE(m->keyboard.held) << "the key came up";
}

TEST_F(HeldKeysTest, TheHostsOwnKeysNeverReachTheGameNorDoTheirKeyUps) {
  const auto lines = Record([&](HeldKeys& keys) {
    keys.Keep(KeyA);
    EXPECT_FALSE(keys.Up(*m, KeyA, 10)) << "the host's own key came up";
    EXPECT_TRUE(keys.Press(*m, KeyA, A, 20)) << "pressed again, it is the game's";
    EXPECT_TRUE(keys.Up(*m, KeyA, 30));
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"press a", "release a"}));
}

TEST_F(HeldKeysTest, TheFocusGoneLetsGoOfEveryKeyAndADeviceGoneOfItsOwn) {
  const struct Case {
    const char* name;
    bool byDevice;
    bool wish;
    // B is held by two sources, so it is recorded down twice and must come up twice; the
    // controller's going ends only one of the two.
    std::vector<std::string> want;
  } cases[] = {
      {"the focus goes, the player's keys",
       false,
       true,
       {"press a", "press b", "press b", "release a", "release b", "release b"}},
      {"the focus goes in a replay",
       false,
       false,
       {"press a", "press b", "press b", "release a", "release b", "release b"}},
      {"the controller goes", true, false, {"press a", "press b", "press b", "release b"}},
  };
  for (const Case& c : cases) {
    // A new machine for each case, or a wish left by the one before would still be standing.
    m = std::make_unique<Machine>();
    bool any = false;
    const auto lines = Record([&](HeldKeys& keys) {
      keys.Press(*m, KeyA, A, 10);
      keys.Press(*m, KeyB, B, 11);
      keys.Press(*m, PadButton, B, 12);
      any = c.byDevice ? keys.ReleaseDevice(*m, PadButton.device, 20) : keys.Away(*m, c.wish, 20);
      EXPECT_FALSE(keys.Up(*m, PadButton, 30)) << c.name << ": up already";
    });
    EXPECT_TRUE(any) << c.name;
    EXPECT_EQ(lines, c.want) << c.name;
    EXPECT_EQ(m->keyboard.pauseWanted, c.wish) << c.name;
  }
}

TEST_F(HeldKeysTest, TheWishGoesWithAKeyOrTheFocusBackAndATakenOneIsRecordedAsAP) {
  const struct Case {
    const char* name;
    bool keyAfter, focusBack, taken;
    bool wantWish;
    std::vector<std::string> want;
  } cases[] = {
      {"left as it is", false, false, false, true, {}},
      {"a key comes", true, false, false, false, {"press a"}},
      {"the focus comes back", false, true, false, false, {}},
      {"the game takes it", false, false, true, false, {"press p", "release p"}},
  };
  for (const Case& c : cases) {
    m = std::make_unique<Machine>();
    const auto lines = Record([&](HeldKeys& keys) {
      // The result tells whether a key was let go, not whether the wish was raised: here it is
      // false though the wish stands.
      EXPECT_FALSE(keys.Away(*m, true, 10)) << c.name << ": no key was down";
      if (c.keyAfter) keys.Press(*m, KeyA, A, 20);
      if (c.focusBack) HeldKeys::Back(*m);
      m->clock.now = 30;
      if (c.taken) {
        EXPECT_TRUE(TakePauseWish(*m)) << c.name;
      }
      keys.NotePauseTaken(*m);
      keys.NotePauseTaken(*m);  // heard of once only
    });
    EXPECT_EQ(m->keyboard.pauseWanted, c.wantWish) << c.name;
    EXPECT_EQ(lines, c.want) << c.name;
    EXPECT_FALSE(m->keyboard.pauseTakenAt.has_value()) << c.name;
  }
}

TEST_F(HeldKeysTest, ATakenWishIsRecordedAtTheMomentTheGameTookIt) {
  const auto path = (ScratchDir("taken") / "session.txt").string();
  {
    ScriptRecorder recorder(path, *m);
    HeldKeys keys(&recorder);
    keys.Away(*m, true, 0);
    m->clock.now = PitHz;  // one second: the game takes the wish here
    ASSERT_TRUE(TakePauseWish(*m));
    // A stamp taken from the clock at the time of the call would read 3 seconds instead of 1.
    m->clock.now = 3 * PitHz;  // and the host hears of it later
    keys.NotePauseTaken(*m);
  }
  // Looks in the raw file, because Recorded would strip the very stamps in question.
  EXPECT_NE(ReadBytes(path).find("at 1.000000000 press p\nat 1.000000000 release p\n"),
            std::string::npos)
      << ReadBytes(path);
}

TEST_F(HeldKeysTest, TheCloseEndsTheProgramAndSaysWhen) {
  HeldKeys keys(nullptr);
  EXPECT_FALSE(keys.closed());
  EXPECT_THROW(keys.Close(*m, 1234), ProgramExit);
  // The closing must be noted before the throw, so that it can still be asked about afterwards.
  EXPECT_TRUE(keys.closed());
  EXPECT_EQ(keys.closedAt(), 1234u);
}

}  // namespace
