#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/hosts.h"
#include "host/session/script.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/stop.h"
#include "runtime/keys.h"
#include "runtime/sound.h"
#include "runtime/timer.h"
#include "temp_folder.h"
#include "test_hosts.h"

namespace {

namespace fs = std::filesystem;

// What a run left behind, whether in this process or as a child; -1 stays in place of a status
// when a child did not exit normally.
struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the game in this process with stderr captured for the length of the run. GoogleTest allows
// one stderr capture at a time, so a game passed in here must not start its own.
Outcome RunScript(const fs::path& script, const GameMain& game, const std::string& wav = {}) {
  Outcome r;
  testing::internal::CaptureStderr();
  r.status = RunHeadless(script.string(), wav, game);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// Stands in where the script has to be refused before the game starts; being called at all fails
// the test.
void NoGame(Machine&) { ADD_FAILURE() << "the game ran"; }

// The script is read as the session goes: a bad line at the start stops the program before the
// game, a later one ends it when the session reaches it, with the same message and status.
TEST(RunHeadless, BadScriptIsReportedWithItsLine) {
  // One script file is rewritten for each case, so the path in the expected message stays the same
  // and only the line number and reason vary.
  const fs::path dir = ScratchDir("bad");
  struct Case {
    const char* script;
    const char* where;  // after the script's path
    bool gameRuns;      // the line comes after the first command
  };
  // The command itself is well formed and padded with spaces, so its length alone can get it
  // refused: ten characters more than ScriptLineMax before the newline. The string has to outlive
  // the table below, which keeps only a pointer into it.
  const std::string longLine = "at 2 key y" + std::string(ScriptLineMax, ' ') + "\n";
  const Case cases[] = {
      {"\n\nclock 25:00:00.00\n", ":3: bad clock", false},
      {"jump\n", ":1: unknown command 'jump'\n", false},
      {"at 1 key y\nat 2 jump\n", ":2: unknown command 'jump'\n", true},
      {"at 2 end\nat 1 end\n", ":2: time goes backwards", true},
      {"at 1 key y\nclock 10:00:00\n", ":2: clock belongs before the first command", true},
      {longLine.c_str(), ":1: line longer than 4096 bytes\n", false},
  };
  for (const Case& c : cases) {
    const fs::path script = dir / "s.txt";
    WriteBytes(script, c.script);
    bool ran = false;
    // Polling on lets emulated time reach the later lines; a game that returned at once would end
    // before a bad second line was met.
    const Outcome r = RunScript(script, [&](Machine& m) {
      ran = true;
      PollForever(m);
    });
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_EQ(ran, c.gameRuns) << c.script;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Table entries may therefore stop short of the full message, as "bad clock" does.
    EXPECT_EQ(r.err.rfind("delvorix: " + script.string() + c.where, 0), 0u) << r.err;
  }
}

TEST(RunHeadless, MissingScriptIsReported) {
  const fs::path script = ScratchDir("missing") / "none.txt";
  const Outcome r = RunScript(script, NoGame);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "delvorix: " + script.string() +
                       ": cannot read the script: No such file or directory\n");
}

TEST(RunHeadless, RunsTheGameFromTheScriptsStartTime) {
  // The start time lies ten seconds before midnight and the key comes at 5 s, so the clock must
  // read 23:59:55 then, still on the same day.
  const fs::path dir = ScratchDir("start");
  WriteBytes(dir / "s.txt", "clock 23:59:50.00\ndate 12-31-1990\nat 5 key q\nat 20 end\n");
  std::string startClock, startDate, clockAtKey;
  uint64_t keyAt = 0;
  const Outcome r = RunScript(dir / "s.txt", [&](Machine& m) {
    startClock = ReadClock(m);
    startDate = ReadDate(m);
    const Key k = WaitKey(m);
    // Taken right after the wait returns: the key must arrive at exactly 5 * PitHz cycles, not at
    // some later poll.
    keyAt = m.clock.now;
    clockAtKey = ReadClock(m);
    EXPECT_EQ(k.ascii, 'q');
    // Keeps the game going after the key until the script's end at 20 s stops it, which counts as
    // a normal finish with status 0 and no message.
    for (;;) {
      PollKey(m);
      IdleForKey(m);
    }
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(startClock, "23:59:50");
  EXPECT_EQ(startDate, "12-31-1990");
  EXPECT_EQ(keyAt, 5 * PitHz);
  EXPECT_EQ(clockAtKey, "23:59:55");
}

// A game ends itself by throwing ProgramExit. Its status becomes the run's status, and its message
// is printed behind "delvorix: " only when there is one: status 3 with an empty message leaves
// stderr empty.
TEST(RunHeadless, ProgramEndGivesStatusAndMessage) {
  const fs::path dir = ScratchDir("end");
  WriteBytes(dir / "s.txt", "at 1 end\n");
  struct Case {
    ProgramExit end;
    const char* err;
  };
  const Case cases[] = {
      {{0, ""}, ""},
      {{1, "Illegal function call"}, "delvorix: Illegal function call\n"},
      {{3, ""}, ""},
  };
  for (const Case& c : cases) {
    const Outcome r = RunScript(dir / "s.txt", [&](Machine&) { throw c.end; });
    EXPECT_EQ(r.status, c.end.status) << c.end.message;
    EXPECT_EQ(r.err, c.err) << c.end.message;
  }
  // A game that simply returns ends with 0.
  EXPECT_EQ(RunScript(dir / "s.txt", [](Machine&) {}).status, 0);
}

TEST(RunHeadless, UnwritableShotIsAnErrorWithItsLine) {
  const fs::path dir = ScratchDir("shot");
  WriteBytes(dir / "s.txt", "# shots\nat 1 shot /nonexistent/dir/a.png\nat 5 end\n");
  const Outcome r = RunScript(dir / "s.txt", [](Machine& m) {
    for (;;) {
      PollKey(m);
      IdleForKey(m);
    }
  });
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err, "delvorix: " + (dir / "s.txt").string() +
                       ":2: cannot write /nonexistent/dir/a.png: No such file or directory\n");
}

// The 16-bit samples of a WAV file's data chunk.
std::vector<int16_t> WavSamples(const fs::path& path) {
  // Returns no samples when the RIFF mark or the data chunk is not found. The chunk is located by
  // the first "data" in the bytes, not by walking the chunks, so the header before it must not
  // contain that word.
  const std::string bytes = ReadBytes(path);
  std::vector<int16_t> out;
  const size_t data = bytes.find("data");
  if (bytes.rfind("RIFF", 0) != 0 || data == std::string::npos || data + 8 > bytes.size())
    return out;
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + data + 4, 4);
  // The eight bytes skipped are the chunk's name and its size. Taking the smaller of the stated
  // size and what is really left keeps the copy inside the file when the header promises more, and
  // halving turns bytes into samples.
  out.resize(std::min<size_t>(size, bytes.size() - data - 8) / 2);
  std::memcpy(out.data(), bytes.data() + data + 8, out.size() * 2);
  return out;
}

// Root mean square of samples from `from` up to but not including `to`; the range must not be
// empty, or the division is 0 by 0. Squares are summed as doubles, since integer sums of 16-bit
// squares would soon overflow. For samples 3 and -4 it gives the root of 12.5, about 3.54.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

TEST(RunHeadless, WavHoldsWhatTheSpeakerPlayed) {
  const fs::path dir = ScratchDir("wav");
  WriteBytes(dir / "s.txt", "at 3 end\n");
  const fs::path wav = dir / "out.wav";
  // One second of silence, then one second of 440 Hz.
  const Outcome r = RunScript(
      dir / "s.txt",
      [](Machine& m) {
        // Frequency 0 queues a silence, which takes up its second just as a tone would.
        m.speaker.timeline.Append({0, PitHz, 0}, m.clock.now);
        m.speaker.timeline.Append({PitHz, 2 * PitHz, 440}, m.clock.now);
        for (;;) {
          PollKey(m);
          IdleForKey(m);
        }
      },
      wav.string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<int16_t> s = WavSamples(wav);
  ASSERT_GE(s.size(), 2u * 44100);
  // The windows keep clear of the edges: the silent one stops 100 samples before the tone, and the
  // loud one leaves out 2205 samples, 50 ms, at either end. The last 100 samples must be quiet
  // again.
  EXPECT_LT(Rms(s, 0, 44000), 50.0);
  EXPECT_GT(Rms(s, 44100 + 2205, 2 * 44100 - 2205), 1000.0);
  EXPECT_LT(Rms(s, s.size() - 100, s.size()), 50.0);
}

// The file runs from the first emulated moment to the last, and a quarter second on in which
// the last tone dies away; a tone still sounding when the program ends plays out.
TEST(RunHeadless, WavLastsTheWholeSessionAndATail) {
  // The tail is 11025 samples. The tone that outlasts its script shows the rule: the script ends
  // at 2 s but the tone at 4 s, so 4 * 44100 + 11025 = 187425 samples are expected.
  constexpr size_t Rate = 44100, Tail = Rate / 4;
  struct Case {
    const char* name;
    const char* script;
    double toneFromS, toneToS;  // none when equal
    size_t samples;
  };
  const Case cases[] = {
      {"thirty silent seconds", "at 30 end\n", 0, 0, 30 * Rate + Tail},
      {"a tone early on", "at 5 end\n", 1, 2, 5 * Rate + Tail},
      {"a tone up to the end", "at 2 end\n", 1, 2, 2 * Rate + Tail},
      {"a tone past the end", "at 2 end\n", 1.5, 4, 4 * Rate + Tail},
  };
  const fs::path dir = ScratchDir("wavlength");
  for (const Case& c : cases) {
    WriteBytes(dir / "s.txt", c.script);
    const fs::path wav = dir / "out.wav";
    const Outcome r = RunScript(
        dir / "s.txt",
        [&c](Machine& m) {
          if (c.toneToS > c.toneFromS) {
            const auto at = [](double s) { return static_cast<uint64_t>(s * PitHz); };
            m.speaker.timeline.Append({at(c.toneFromS), at(c.toneToS), 440}, m.clock.now);
          }
          for (;;) {
            PollKey(m);
            IdleForKey(m);
          }
        },
        wav.string());
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(WavSamples(wav).size(), c.samples) << c.name;
  }
}

// Without a reader of the speaker's record, a run keeps only what has not ended.
TEST(RunHeadless, LetsGoOfTonesThatEnded) {
  const fs::path dir = ScratchDir("bounded");
  WriteBytes(dir / "s.txt", "at 100 end\n");
  uint64_t queued = 0, held = 0;
  const Outcome r = RunScript(dir / "s.txt", [&](Machine& m) {
    for (int i = 0; i < 1000; ++i) PlayTone(m, 440, 0.3f);
    // The size goes on counting tones already let go, and the first index tells how many those
    // are; the difference is what is still held, here 1000 - 999 = 1. Both are read inside the
    // game, while the machine still exists.
    queued = m.speaker.timeline.size();
    held = m.speaker.timeline.size() - m.speaker.timeline.FirstIndex();
    for (;;) {
      PollKey(m);
      IdleForKey(m);
    }
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(queued, 1000u);
  EXPECT_EQ(held, 1u) << "a foreground tone waits for the one before to end";
}

TEST(RunHeadless, UnwritableWavFailsTheRun) {
  const fs::path dir = ScratchDir("wavfail");
  WriteBytes(dir / "s.txt", "at 1 end\n");
  const Outcome r = RunScript(
      dir / "s.txt",
      [](Machine& m) {
        PollKey(m);
        IdleForKey(m);
      },
      "/nonexistent/dir/a.wav");
  EXPECT_NE(r.status, 0);
  // No script line is named here, unlike for a shot: the path came with the call and not from the
  // script.
  EXPECT_EQ(r.err, "delvorix: cannot write /nonexistent/dir/a.wav: No such file or directory\n");
}

// A full disk shows only when the buffered bytes go out, at the last write or the close: that
// too is a failed run that says why.
TEST(RunHeadless, WavOntoAFullDiskFailsTheRunAndSaysWhy) {
  // On Linux, /dev/full can be opened like a file but answers writes with "no space left", so the
  // failure comes after a successful open.
  const fs::path dir = ScratchDir("wavfull");
  WriteBytes(dir / "s.txt", "at 1 end\n");
  const Outcome r = RunScript(
      dir / "s.txt", [](Machine& m) { PollForever(m); }, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "delvorix: cannot write /dev/full: No space left on device\n");
}

TEST(RunHeadless, DumpsAndShotsOntoAFullDiskEndTheRunWithTheirLine) {
  const fs::path dir = ScratchDir("dumpfull");
  for (const char* command : {"dump", "shot"}) {
    WriteBytes(dir / "s.txt", std::string("at 1 ") + command + " /dev/full\nat 2 end\n");
    const Outcome r = RunScript(dir / "s.txt", [](Machine& m) { PollForever(m); });
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.err, "delvorix: " + (dir / "s.txt").string() +
                         ":1: cannot write /dev/full: No space left on device\n")
        << command;
  }
}

// The user's own script writes where it says, but never over the game's files, whatever name
// it uses for them.
TEST(RunHeadless, ShotsAndDumpsNeverWriteOverTheGamesOwnFiles) {
  // The script lives outside the game folder, while the relative names in it are resolved from
  // inside, where TempFolder has moved the process.
  const fs::path dir = ScratchDir("guarded");
  const TempFolder game("guarded-game");  // the game folder, entered
  const std::string player = "the player's scores\n";
  WriteBytes("DELVORIX.SCR", player);
  WriteBytes("DELVORIX.OVL", "picture");
  fs::create_directories("sub");
  // A link's target is read from the link's own folder, hence the "..".
  fs::create_symlink("../DELVORIX.SCR", "sub/scores");
  // A hard link has no target to follow, so its path gives nothing away; it can only be recognised
  // as the same file as DELVORIX.OVL.
  fs::create_hard_link("DELVORIX.OVL", "sub/pictures");
  const fs::path config = dir / "window.conf";
  WriteBytes(config, "fullscreen=1\n");
  fs::create_symlink(config, "settings");
  struct Case {
    const char* line;
    const char* file;  // named in the refusal
  };
  // Some of these names do not exist yet, such as DELVORIX.BAD and DELVORIX.OV1, and are refused
  // all the same. For links the refusal names the file behind them, not the name the script used.
  const Case cases[] = {
      {"dump DELVORIX.SCR", "DELVORIX.SCR"},
      {"shot ./DELVORIX.SCR/", "DELVORIX.SCR"},
      {"dump DELVORIX.SCR.new", "DELVORIX.SCR.new"},
      {"dump DELVORIX.BAD", "DELVORIX.BAD"},
      {"shot DELVORIX.OV1", "DELVORIX.OV1"},
      {"dump elsewhere/window.conf", "window.conf"},
      {"dump sub/scores", "DELVORIX.SCR"},
      {"shot sub/pictures", "DELVORIX.OVL"},
      {"dump settings", config.c_str()},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / "s.txt", std::string("at 1 ") + c.line + "\nat 2 end\n");
    testing::internal::CaptureStderr();
    // Called directly because RunScript has no way to pass the last argument, the settings file to
    // be protected along with the game's own.
    const int status = RunHeadless((dir / "s.txt").string(), "", [](Machine& m) { PollForever(m); },
                                   {}, {config.string()});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << c.line;
    EXPECT_EQ(err, "delvorix: " + (dir / "s.txt").string() +
                       ":1: will not write over the game's own file " + c.file + "\n")
        << c.line;
  }
  // Unchanged contents show that the refusal comes before the file is opened for writing, which
  // would already have emptied it.
  EXPECT_EQ(ReadBytes("DELVORIX.SCR"), player);
  EXPECT_EQ(ReadBytes("DELVORIX.OVL"), "picture");
  EXPECT_EQ(ReadBytes(config), "fullscreen=1\n");
  EXPECT_FALSE(fs::exists("DELVORIX.OV1"));
  // Its own files it writes, over an older one too.
  WriteBytes("notes.txt", "old");
  WriteBytes(dir / "s.txt", "at 1 dump notes.txt\nat 2 end\n");
  EXPECT_EQ(RunHeadless((dir / "s.txt").string(), "", [](Machine& m) { PollForever(m); }), 0);
  EXPECT_NE(ReadBytes("notes.txt").find("Cycle="), std::string::npos);
}

// --- the real program ------------------------------------------------------------------------

std::string Quote(const std::string& s) {
  // Makes one shell word of any path: inside single quotes only the quote itself is special, so it
  // is closed, escaped and reopened. For a'b the result is 'a'\''b'.
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the built program with `dir` as its current folder, so messages name the script as plain
// s.txt and relative outputs land in `dir`. Both streams go to files there, and stderr is read
// back.
Outcome RunBinary(const fs::path& dir, const std::string& script) {
  WriteBytes(dir / "s.txt", script);
  const std::string command = "cd " + Quote(dir.string()) + " && " + Quote(DELVORIX_BINARY) +
                              " --headless s.txt 2> err.txt > out.txt";
  const int raw = std::system(command.c_str());
  Outcome r;
  // std::system returns a wait status, not an exit code, so the code has to be unpacked first.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = ReadBytes(dir / "err.txt");
  return r;
}

TEST(DelvorixBinary, WithoutPictureFilesSaysWhatIsMissing) {
  const fs::path dir = ScratchDir("nofiles");
  const Outcome r = RunBinary(dir, "at 60 end\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("MISSING FILES...  NEEDS DELVORIX.OVL & DELVORIX.OV1"), std::string::npos)
      << r.err;
}

TEST(DelvorixBinary, BadScriptExitsWithTwo) {
  const fs::path dir = ScratchDir("badscript");
  const Outcome r = RunBinary(dir, "at 1 fly\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "delvorix: s.txt:1: unknown command 'fly'\n");
}

// No input makes the program hold more than a line of it: an endless line ends it at once.
TEST(DelvorixBinary, ScriptOfEndlessZerosEndsAtOnceWithTheLongLine) {
  const fs::path dir = ScratchDir("zeros");
  // Spelled out here because RunBinary always passes a script file it has written itself.
  const std::string command = "cd " + Quote(dir.string()) + " && " + Quote(DELVORIX_BINARY) +
                              " --headless /dev/zero 2> err.txt > out.txt";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
  EXPECT_EQ(ReadBytes(dir / "err.txt"), "delvorix: /dev/zero:1: line longer than 4096 bytes\n");
}

TEST(DelvorixBinary, ShotShowsTheBoardFrame) {
  const fs::path build = DELVORIX_BUILD_DIR;
  if (!fs::exists(build / "DELVORIX.OVL") || !fs::exists(build / "DELVORIX.OV1"))
    GTEST_SKIP() << "the picture files are not built";
  const fs::path dir = ScratchDir("board");
  fs::copy_file(build / "DELVORIX.OVL", dir / "DELVORIX.OVL");
  fs::copy_file(build / "DELVORIX.OV1", dir / "DELVORIX.OV1");
  // Shot and dump share one moment, which the script allows since time only must not go backwards;
  // picture and state then describe the same cycle.
  const Outcome r = RunBinary(dir, "at 20 shot board.png\nat 20 dump state.txt\nat 21 end\n");
  EXPECT_EQ(r.status, 0) << r.err;

  // libpng's simplified reader wants a zeroed structure with its version set. The output format is
  // chosen between the two read calls, and the buffer size depends on it.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "board.png").string().c_str()))
      << r.err;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  // The size must be settled before any pixel is read, because the lookup below assumes rows of
  // 640 pixels.
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 200u);
  auto at = [&](int x, int y) {
    // Three bytes a pixel, row by row: (13, 9) starts at byte (9 * 640 + 13) * 3 = 17319. The
    // bytes are then joined as 0xRRGGBB.
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  };
  EXPECT_EQ(at(1, 1), 0xAAAAAAu);   // grey 7
  EXPECT_EQ(at(13, 9), 0xFFFFFFu);  // white 15

  const std::string dump = ReadBytes(dir / "state.txt");
  // The newline belongs to the match, so a longer number that merely begins with these digits does
  // not pass.
  EXPECT_NE(dump.find("Cycle=" + std::to_string(20 * PitHz) + "\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nboard\n"), std::string::npos) << dump;
}

}  // namespace
