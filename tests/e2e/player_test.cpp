// The real program in its window, as a player meets it: the title, the prompt before the first
// level, the man walking, the quit question; and what happens without the picture files.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>

#include "e2e_audio.h"
#include "e2e_support.h"
#include "pc/machine.h"
#include "runtime/textmode.h"

namespace e2e {
namespace {

using PlayerTest = WindowTest;

TEST_F(PlayerTest, TitlePromptArrowAndQuit) {
  GameFolder folder(true, true);
  GameWindow game(x(), folder, {});
  ASSERT_TRUE(game.screenOk()) << "cannot read the X server's windows";
  ASSERT_TRUE(game.FindWindow()) << "no game window; the game said: "
                                 << ReadText(folder / "stderr.txt");

  ASSERT_TRUE(game.WaitForScreen(ShowsTitle, 15s)) << "the title never showed";
  ASSERT_TRUE(game.WaitForScreen(ShowsBeginPrompt, 20s)) << "the begin-level prompt never showed";

  ASSERT_TRUE(game.Key("space"));
  ASSERT_TRUE(game.WaitForScreen([](const Picture& p) { return !ShowsBeginPrompt(p); }, 5s))
      << "the prompt stayed after a key";

  std::string why;
  EXPECT_TRUE(StepMan(game, &why)) << why;

  ASSERT_TRUE(AskToQuit(game)) << "Q did not ask whether to quit";
  ASSERT_TRUE(game.Key("y"));
  const auto status = game.process().Wait(10s);
  ASSERT_TRUE(status) << "the program did not end after Q, Y";
  EXPECT_EQ(*status, 0);
}

constexpr const char* MissingMessage = "MISSING FILES...  NEEDS DELVORIX.OVL & DELVORIX.OV1";

// The text screen with the message where the game prints it, drawn by the text renderer.
Picture MissingFilesScreen() {
  auto m = std::make_unique<Machine>();
  TextLocate(*m, 10, 10);
  TextPrint(*m, MissingMessage, true);
  std::vector<uint8_t> out(ScreenWidth * ScreenHeight);
  RenderTextScreen(m->display.text,
                   std::span<uint8_t, ScreenWidth * ScreenHeight>(out.data(), out.size()));
  Picture p;
  for (size_t i = 0; i < out.size(); ++i) p.colours[i] = out[i];
  return p;
}

struct MissingCase {
  const char* name;
  bool ovl, ov1;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingFilesTest : public WindowTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingFilesTest, MessageOnTheTextScreenBeepAndAFailingStatus) {
  const MissingCase& c = GetParam();
  GameFolder folder(c.ovl, c.ov1);
  const Picture want = MissingFilesScreen();
  ASSERT_GT(want.Count(7, 72, 72, 479, 79), 100) << "the expected screen holds no text";
  GameWindow game(x(), folder, {});
  ASSERT_TRUE(game.screenOk()) << "cannot read the X server's windows";
  // The message is up for the program's five seconds only: the window is looked for and read
  // from the moment it is started, for as long as the program runs.
  ASSERT_TRUE(game.SpotWindow(30s))
      << "no game window; the game said: " << ReadText(folder / "stderr.txt");
  Picture last;
  bool shown = false;
  WaitUntil(
      [&] {
        if (const auto p = game.Grab()) last = *p;
        shown = last == want;
        return shown || game.process().Ended().has_value();
      },
      30s, 5ms);
  EXPECT_TRUE(shown) << "the window never showed the message: " << Differences(last, want);

  const auto status = game.process().Wait(15s);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_NE(*status, 0);
  EXPECT_LT(*status, 128) << "ended by a signal";
  EXPECT_NE(ReadText(folder / "stderr.txt").find(MissingMessage), std::string::npos)
      << ReadText(folder / "stderr.txt");

  // The beep: the same in the window as in a headless run of the same folder.
  std::ofstream(folder / "script.txt") << "at 30 end\n";
  Launch headless;
  headless.argv = {GameBinary().string(), "--headless", "script.txt", "--wav", "beep.wav"};
  headless.dir = folder.path().string();
  Process run(headless);
  EXPECT_EQ(run.Wait(30s), status) << "the headless run ended otherwise";
  const auto window = ReadDiskAudio(folder / "audio.raw");
  const auto wav = ReadWav(folder / "beep.wav");
  ASSERT_TRUE(window) << "no sound from the window";
  ASSERT_TRUE(wav) << "no WAV from the headless run";
  const auto tones = FindTones(*wav);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(PitchHz(*wav, tones[0]), 896, 10);
  for (const std::string& problem : CompareSounds(*window, *wav)) ADD_FAILURE() << problem;
}

constexpr MissingCase MissingCases[] = {
    {"Both", false, false},
    {"OnlyTheMap", true, false},
    {"OnlyTheSprites", false, true},
};

INSTANTIATE_TEST_SUITE_P(Pictures, MissingFilesTest, ::testing::ValuesIn(MissingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
