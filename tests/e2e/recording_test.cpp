// A session played in the window with --record replays headless to what the window showed at
// its end, and the window's sound is the headless WAV of the same script: the same tones at the
// same emulated moments, each sounding alike.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_audio.h"
#include "e2e_support.h"
#include "host/session/script.h"
#include "pc/clock.h"
#include "shell/dump.h"

namespace e2e {
namespace {

// A 640 x 200 screenshot of the headless host as colour numbers.
std::optional<Picture> ReadShot(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  if (!read || image.width != ScreenWidth || image.height != ScreenHeight) return std::nullopt;
  Picture p;
  for (size_t i = 0; i < p.colours.size(); ++i)
    p.colours[i] = NearestEgaColour(uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 |
                                    rgb[3 * i + 2]);
  return p;
}

// The Board as a dump writes it, read from a picture by probe colour.
std::vector<std::string> BoardOf(const Picture& p) {
  std::vector<std::string> rows;
  for (int row = 1; row <= BoardRows; ++row) {
    std::string line;
    for (int col = 1; col <= BoardColumns; ++col) {
      line += CellLetter(p.Probe(col, row));
    }
    rows.push_back(line);
  }
  return rows;
}

struct Dump {
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::string> board;
  std::string Field(const std::string& name) const {
    for (const auto& [n, v] : fields)
      if (n == name) return v;
    return "(none)";
  }
};

Dump ReadDump(const std::string& path) {
  std::istringstream in(ReadText(path));
  Dump d;
  bool board = false;
  for (std::string line; std::getline(in, line);) {
    if (board) {
      d.board.push_back(line);
    } else if (line == "board") {
      board = true;
    } else if (const size_t eq = line.find('='); eq != std::string::npos) {
      d.fields.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  return d;
}

// The recording with a shot and a dump just before its last "press y": the quit question is on
// the screen then, as it was when the window's picture was taken.
bool AddShotBeforeTheAnswer(const std::string& from, const std::string& to, std::string* why) {
  std::vector<std::string> lines;
  std::istringstream in(ReadText(from));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t answer = lines.size();
  uint64_t answerAt = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    std::string word, stamp, op, key;
    words >> word >> stamp >> op >> key;
    uint64_t at = 0;
    if (word == "at" && op == "press" && key == "y" && ParseSecondsToCycles(stamp, at)) {
      answer = i;
      answerAt = at;
    }
  }
  if (answer == lines.size()) {
    *why = "the recording has no \"press y\"";
    return false;
  }
  const std::string before = CyclesToSecondsText(answerAt - PitHz / 1000);
  lines.insert(lines.begin() + static_cast<long>(answer),
               {"at " + before + " shot final.png", "at " + before + " dump final.txt"});
  std::ofstream out(to);
  for (const std::string& line : lines) out << line << '\n';
  return static_cast<bool>(out);
}

// The pixels of the status line's TIME.
std::vector<int> ClockText(const Picture& p) {
  std::vector<int> pixels;
  for (int y = 1; y <= 8; ++y)
    for (int x = 500; x < 580; ++x) pixels.push_back(p.At(x, y));
  return pixels;
}

using RecordingTest = WindowTest;

TEST_F(RecordingTest, ReplaysHeadlessToTheSameScreenDumpAndSound) {
  GameFolder folder(true, true);
  {
    // The program started now writes its tone log there.
    setenv("DELVORIX_TONE_LOG", (folder / "window-tones.txt").c_str(), 1);
    GameWindow game(x(), folder, {"--record", "session.txt"});
    unsetenv("DELVORIX_TONE_LOG");
    ASSERT_TRUE(game.screenOk()) << "cannot read the X server's windows";
    ASSERT_TRUE(game.FindWindow())
        << "no game window; the game said: " << ReadText(folder / "stderr.txt");
    ASSERT_TRUE(game.WaitForScreen(ShowsBeginPrompt, 25s)) << "the begin-level prompt never showed";
    ASSERT_TRUE(game.Key("space"));
    ASSERT_TRUE(game.WaitForScreen([](const Picture& p) { return !ShowsBeginPrompt(p); }, 5s));
    // A few steps, each with its tone, a second of the level clock apart: the creatures go on
    // stepping with theirs meanwhile.
    for (int step = 0; step < 4; ++step) {
      std::string why;
      ASSERT_TRUE(StepMan(game, &why)) << "step " << step + 1 << ": " << why;
      const auto now = game.Grab();
      ASSERT_TRUE(now);
      ASSERT_TRUE(
          game.WaitForScreen([&](const Picture& p) { return ClockText(p) != ClockText(*now); }, 6s))
          << "the level clock stood still after step " << step + 1;
    }
    ASSERT_TRUE(AskToQuit(game)) << "Q did not ask whether to quit";
    // The game stands still while it asks: this is the session's last picture.
    const auto asked = game.Grab();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(ShowsQuitDialog(*asked));
    SavePicture(*asked, folder / "window.ppm");
    ASSERT_TRUE(game.Key("y"));
    const auto status = game.process().Wait(10s);
    ASSERT_TRUE(status) << "the program did not end after Q, Y";
    ASSERT_EQ(*status, 0) << ReadText(folder / "stderr.txt");

    std::string why;
    ASSERT_TRUE(AddShotBeforeTheAnswer(folder / "session.txt", folder / "replay.txt", &why))
        << why << "\n"
        << ReadText(folder / "session.txt");
    Launch headless;
    headless.argv = {GameBinary().string(), "--headless", "replay.txt", "--wav", "replay.wav"};
    headless.env = {{"DELVORIX_TONE_LOG", folder / "replay-tones.txt"}};
    headless.dir = folder.path().string();
    headless.err = folder / "replay-stderr.txt";
    Process run(headless);
    const auto replayed = run.Wait(60s);
    ASSERT_TRUE(replayed) << "the replay did not end";
    EXPECT_EQ(*replayed, 0) << ReadText(folder / "replay-stderr.txt");

    const auto shot = ReadShot(folder / "final.png");
    ASSERT_TRUE(shot) << "the replay wrote no 640 x 200 shot";
    EXPECT_TRUE(*shot == *asked) << "the replay's last picture is not the window's: "
                                 << Differences(*shot, *asked) << "\n"
                                 << ReadText(folder / "session.txt");

    const Dump dump = ReadDump(folder / "final.txt");
    EXPECT_EQ(dump.Field("Level"), "1");
    EXPECT_EQ(dump.Field("EndReason"), "0");
    EXPECT_EQ(dump.board, BoardOf(*asked)) << "the dump's Board is not the one in the window";
  }

  // Each tone at the very cycle of the replay's, however late the window's device played it.
  const auto windowTones = ReadToneLog(folder / "window-tones.txt");
  const auto replayTones = ReadToneLog(folder / "replay-tones.txt");
  ASSERT_TRUE(windowTones) << "the window wrote no tone log";
  ASSERT_TRUE(replayTones) << "the replay wrote no tone log";
  EXPECT_GE(SoundingEntries(*windowTones), 4u) << "fewer tones than steps";
  EXPECT_EQ(ToneLogsPart(*windowTones, *replayTones), "")
      << "the window's tones are not the replay's, in emulated time";

  const auto window = ReadDiskAudio(folder / "audio.raw");
  const auto wav = ReadWav(folder / "replay.wav");
  ASSERT_TRUE(window) << "no sound from the window";
  ASSERT_TRUE(wav) << "no WAV from the replay";
  EXPECT_GE(FindTones(*wav).size(), 4u) << "fewer tones than steps";
  for (const std::string& problem : CompareSounds(*window, *wav)) ADD_FAILURE() << problem;
}

}  // namespace
}  // namespace e2e
