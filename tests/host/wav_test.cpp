/*
 * Checks that the speaker's tones, streamed into a WAV file while the machine runs, give the same
 * samples as rendering them all in one go, and that the header, the length and the memory held
 * come out right. PlaySession makes tones on a Machine; at each wait RecordingHost has the
 * SpeakerRecording render up to the clock, and Finish closes the file at the end cycle. ReadWav
 * takes the file apart, and RenderAtOnce builds the reference from the same timeline. That
 * comparison needs the whole timeline still kept, so the hour-long test, which lets ended tones
 * go, checks sizes instead of samples.
 */
#include "host/sound/wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/synth.h"
#include "runtime/sound.h"
#include "runtime/timer.h"

namespace {

std::string TempPath(const std::string& name) {
  return (std::filesystem::path(testing::TempDir()) / ("wav_test_" + name)).string();
}

// WAV numbers are little-endian, so the loop starts at the highest byte: 44 AC 00 00 gives 0xAC44,
// which is 44100. Without the cast to uint8_t a byte such as AC could be a negative char and spoil
// the bits above it.
uint32_t Field(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// A WAV file as written: its header's fields and its samples.
struct Wav {
  bool ok = false;
  uint32_t riffSize = 0, rate = 0, dataSize = 0;
  std::vector<int16_t> samples;
};

// Expects the plain 44-byte header with the data right behind it; a file that is shorter or laid
// out otherwise comes back with ok false and no samples.
Wav ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  Wav w;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0)
    return w;
  w.ok = true;
  w.riffSize = Field(bytes, 4, 4);
  w.rate = Field(bytes, 24, 4);
  w.dataSize = Field(bytes, 40, 4);
  // Counted from the file's length, not from the header, so that the tests can hold the header's
  // dataSize against it.
  w.samples.resize((bytes.size() - 44) / 2);
  std::memcpy(w.samples.data(), bytes.data() + 44, w.samples.size() * 2);
  return w;
}

// Renders the recording at every wait, as the headless host does, and notes what it holds.
class RecordingHost : public Host {
 public:
  explicit RecordingHost(SpeakerRecording& recording) : recording_(recording) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    // Rendered before the measuring, so the two maxima tell what is left over after a wait's
    // rendering. Returning `until` ends the wait at once, with no real time spent.
    recording_.RenderUntil(m.clock.now);
    mostBufferBytes = std::max(mostBufferBytes, recording_.BufferBytes());
    // size() counts the tones already let go as well; those still held run from FirstIndex() on.
    mostHeld = std::max(mostHeld, m.speaker.timeline.size() - m.speaker.timeline.FirstIndex());
    return until;
  }
  size_t mostBufferBytes = 0;
  uint64_t mostHeld = 0;

 private:
  SpeakerRecording& recording_;
};

// The speaker's whole record rendered in one go, as the headless host wrote it before it
// streamed: the last tone's end and the tail, no more.
std::vector<float> RenderAtOnce(const ToneTimeline& timeline, int rate) {
  const auto sample = [rate](uint64_t cycle) {
    // Rounds down to a whole sample. The product is taken in 128 bits so that a long session's
    // cycles times the rate cannot overflow before the division.
    return static_cast<int64_t>(static_cast<unsigned __int128>(cycle) * rate / PitHz);
  };
  SpeakerSynth synth(rate);
  int64_t end = 0;
  for (const ToneSegment& s : timeline) {
    const SynthTone tone{sample(s.startCycle), sample(s.endCycle), s.freqHz};
    // A segment shorter than a sample can round to no length at all; it adds no sound and must not
    // move the end.
    if (tone.endSample <= tone.startSample) continue;
    synth.Add(tone);
    end = std::max(end, tone.endSample);
  }
  // The tail is a quarter of a second: 11025 samples at 44100.
  std::vector<float> samples(static_cast<size_t>(end + rate / 4));
  synth.Render(samples);
  return samples;
}

// Tones of every kind the game makes, with waits of odd lengths between them.
void PlaySession(Machine& m) {
  PlayTone(m, 440, 0.3f);
  PlayTone(m, 660, 0.1f);
  Idle(m, m.clock.now + 12345, false);
  PlayTone(m, 880, 0.2f);
  WaitTicks(m, 3);
  PlayTune(m, "o0 X", {"MBL16CDEFGAB"});
  for (int i = 0; i < 40; ++i) PlayTone(m, 200 + 17 * i, 0.3f);  // fills the queue
  Idle(m, m.clock.now + CyclesPerTick / 3, false);
  Beep(m);
  PlayTune(m, "X", {"MBL16O1BAGFEDCO0BAGFEDC"});
  WaitTicks(m, 1);
}

TEST(SpeakerRecording, StreamsTheSamplesOfRenderingAtOnceOverTheWholeSession) {
  constexpr int Rate = 44100;
  struct Case {
    const char* name;
    double waitAfterS;  // after the tones, before the program ends
  };
  constexpr Case cases[] = {
      {"ends while a tune still plays", 0},
      {"ends ten seconds later", 10},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("stream.wav");
    Machine m;
    SpeakerRecording recording(m.speaker, path, Rate);
    RecordingHost host(recording);
    m.host = &host;
    PlaySession(m);
    Idle(m, m.clock.now + static_cast<uint64_t>(c.waitAfterS * PitHz), false);
    // The host is destroyed before the machine, which must not be left pointing at it.
    m.host = nullptr;
    const uint64_t endCycle = m.clock.now;
    ASSERT_TRUE(recording.Finish(endCycle)) << c.name;

    // Nothing was let go: the machine keeps everything unless a host says otherwise.
    ASSERT_EQ(m.speaker.timeline.FirstIndex(), 0u) << c.name;
    const std::string reference = TempPath("reference.wav");
    ASSERT_TRUE(WriteWav(reference, RenderAtOnce(m.speaker.timeline, Rate), Rate)) << c.name;
    const Wav once = ReadWav(reference);
    const Wav streamed = ReadWav(path);
    ASSERT_TRUE(once.ok && streamed.ok) << c.name;

    const auto sessionSamples = static_cast<size_t>(recording.SampleAt(endCycle));
    const size_t tail = Rate / 4;
    // The longer of two lengths: the session with its tail, or the last tone with its tail when
    // that tone ends after the session does. Past the reference's end there may be silence and
    // nothing else.
    EXPECT_EQ(streamed.samples.size(), std::max(sessionSamples + tail, once.samples.size()))
        << c.name;
    ASSERT_GE(streamed.samples.size(), once.samples.size()) << c.name;
    for (size_t i = 0; i < once.samples.size(); ++i)
      ASSERT_EQ(streamed.samples[i], once.samples[i]) << c.name << ", sample " << i;
    for (size_t i = once.samples.size(); i < streamed.samples.size(); ++i)
      ASSERT_EQ(streamed.samples[i], 0) << c.name << ", sample " << i;
  }
}

TEST(SpeakerRecording, SilentSessionGivesItsLengthAndTheTail) {
  constexpr int Rate = 22050;
  const std::string path = TempPath("silent.wav");
  Machine m;
  SpeakerRecording recording(m.speaker, path, Rate);
  ASSERT_TRUE(recording.Finish(30 * PitHz));
  const Wav w = ReadWav(path);
  ASSERT_TRUE(w.ok);
  // 661500 samples for the thirty seconds and 5512 for the tail, so 667012 samples and a dataSize
  // of 1334024 bytes.
  const uint32_t samples = 30 * Rate + Rate / 4;
  ASSERT_EQ(w.samples.size(), samples);
  // The sizes written last, over the header's first guess.
  EXPECT_EQ(w.dataSize, 2 * samples);
  // The RIFF size leaves out its own first 8 bytes, hence 36 of the header's 44.
  EXPECT_EQ(w.riffSize, 36 + 2 * samples);
  EXPECT_EQ(w.rate, static_cast<uint32_t>(Rate));
  EXPECT_EQ(std::count(w.samples.begin(), w.samples.end(), 0), static_cast<long>(samples));
}

// An hour of a game's tones: the file grows, the memory does not.
TEST(SpeakerRecording, AnHourOfTonesInBoundedMemory) {
  constexpr int Rate = 2000;
  const std::string path = TempPath("hour.wav");
  Machine m;
  m.speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);  // as the hosts do
  SpeakerRecording recording(m.speaker, path, Rate);
  RecordingHost host(recording);
  m.host = &host;
  constexpr uint64_t Hour = 3600 * PitHz;
  for (int i = 0; m.clock.now < Hour; ++i) {
    PlayTone(m, 300 + i % 500, 0.3f);
    if (i % 50 == 0) PlayTune(m, "o0 X", {"MBL16CDEFGAB"});
    WaitTicks(m, 36);
  }
  m.host = nullptr;
  ASSERT_TRUE(recording.Finish(m.clock.now));
  EXPECT_GT(m.speaker.timeline.size(), 2000u);
  // Bounded by the queue, however many tones have been played: the line above shows over 2000 of
  // them went through.
  EXPECT_LE(host.mostHeld, static_cast<uint64_t>(SoundQueueSize + 1));
  EXPECT_LE(host.mostBufferBytes, 64u * 1024);
  const Wav w = ReadWav(path);
  ASSERT_TRUE(w.ok);
  const auto samples = static_cast<uint32_t>(recording.SampleAt(m.clock.now) + Rate / 4);
  EXPECT_EQ(w.samples.size(), samples);
  EXPECT_EQ(w.dataSize, 2 * samples);
}

TEST(WavFile, FailsWhenItCannotBeWritten) {
  const std::vector<float> samples(100, 0.5f);
  for (const std::string& path :
       {TempPath("no-such-folder/out.wav"), std::filesystem::temp_directory_path().string()}) {
    WavFile file(path, 8000);
    EXPECT_FALSE(file.ok()) << path;
    file.Write(samples);
    EXPECT_FALSE(file.Close()) << path;
  }
  // The path can be written here, so the failure comes from the rate of 0 alone.
  WavFile noRate(TempPath("norate.wav"), 0);
  EXPECT_FALSE(noRate.Close());
}

}  // namespace
