// The tone log: every entry the speaker queued, in emulated time and in order, from both hosts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "host/hosts.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "runtime/sound.h"
#include "runtime/timer.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Line(const ToneSegment& s) {
  return std::to_string(s.startCycle) + " " + std::to_string(s.endCycle) + " " +
         std::to_string(s.freqHz) + "\n";
}

// The entries queued since `from`, as the log writes them.
std::string LinesSince(const Machine& m, uint64_t from) {
  std::string lines;
  for (uint64_t i = from; i < m.speaker.timeline.size(); ++i) lines += Line(m.speaker.timeline[i]);
  return lines;
}

// Tones, and a tune in the background with rests between its notes, some long over by the time
// the next are queued; last a tone still sounding when the session ends. `queued` gets each
// entry as soon as it is queued, while the speaker surely holds it.
void Play(Machine& m, std::string& queued) {
  const auto last = [&] { queued += Line(m.speaker.timeline.back()); };
  PlayTone(m, 440, 2);
  last();
  PlayTone(m, 880, 0.5f);  // after the first has ended
  last();
  WaitTicks(m, 30);
  const uint64_t mark = m.speaker.timeline.size();
  PlayTune(m, "MB L16 CP16DE");
  queued += LinesSince(m, mark);
  WaitTicks(m, 20);
  PlayTone(m, 1000, 200);
  last();
}

TEST(ToneLog, AHeadlessRunWritesEveryEntryInEmulatedTimeInTheOrderQueued) {
  const TempFolder folder("tone-log");
  WriteBytes("s.txt", "at 5 end\n");
  setenv("DELVORIX_TONE_LOG", "tones.txt", 1);
  std::string queued;
  const int status = RunHeadless("s.txt", "", [&](Machine& m) {
    Play(m, queued);
    WaitTicks(m, 100000);
  });
  unsetenv("DELVORIX_TONE_LOG");
  EXPECT_EQ(status, 0);
  EXPECT_GE(std::count(queued.begin(), queued.end(), '\n'), 6) << queued;
  EXPECT_NE(queued.find(" 0\n"), std::string::npos) << "no rest: " << queued;
  EXPECT_EQ(ReadBytes("tones.txt"), "# start_cycle end_cycle freq_hz\n" + queued);
}

TEST(ToneLog, NoneUnlessAskedAndAFileThatCannotBeWrittenIsOneLineAndTheRunGoesOn) {
  const TempFolder folder("tone-log-fails");
  WriteBytes("s.txt", "at 5 end\n");
  const struct Case {
    const char* log;  // none: the variable is not set
    const char* says;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"no/such/folder/tones.txt",
       "delvorix: cannot write the tone log no/such/folder/tones.txt\n"},
  };
  for (const Case& c : cases) {
    if (c.log)
      setenv("DELVORIX_TONE_LOG", c.log, 1);
    else
      unsetenv("DELVORIX_TONE_LOG");
    bool played = false;
    testing::internal::CaptureStderr();
    const int status = RunHeadless("s.txt", "", [&](Machine& m) {
      std::string queued;
      Play(m, queued);
      played = true;
    });
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("DELVORIX_TONE_LOG");
    const std::string name = c.log ? c.log : "(unset)";
    EXPECT_EQ(status, 0) << name;
    EXPECT_TRUE(played) << name;
    EXPECT_EQ(err, c.says) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << name;
  }
}

}  // namespace
