#include "pc/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "host/sound/wav.h"

namespace {

constexpr int Rate = 48000;

std::vector<float> Render(SpeakerSynth& synth, int64_t count) {
  std::vector<float> out(static_cast<size_t>(count));
  synth.Render(out);
  return out;
}

std::vector<float> RenderTones(const std::vector<SynthTone>& tones, int64_t count) {
  SpeakerSynth synth(Rate);
  for (const SynthTone& t : tones) synth.Add(t);
  return Render(synth, count);
}

float Peak(const std::vector<float>& s, int64_t from, int64_t to) {
  float peak = 0;
  for (int64_t i = from; i < to; ++i) peak = std::max(peak, std::abs(s[i]));
  return peak;
}

// Index of the first and one past the last sample that is not exactly 0.
std::pair<int64_t, int64_t> SoundingSpan(const std::vector<float>& s) {
  const auto first = std::find_if(s.begin(), s.end(), [](float x) { return x != 0; });
  const auto last = std::find_if(s.rbegin(), s.rend(), [](float x) { return x != 0; });
  if (first == s.end()) return {0, 0};
  return {first - s.begin(), s.rend() - last};
}

TEST(SpeakerSynth, RenderingInPiecesGivesTheSameSamples) {
  // Back-to-back tones of the game's kind, a gap, a low note and one near the Nyquist frequency.
  const std::vector<SynthTone> tones = {{100, 372, 300},      {372, 644, 450}, {644, 1500, 900},
                                        {2000, 9000, 65},     {9000, 9500, 0}, {9500, 12000, 7902},
                                        {12000, 13000, 20000}};
  const std::vector<float> whole = RenderTones(tones, 14000);

  SpeakerSynth synth(Rate);
  for (const SynthTone& t : tones) synth.Add(t);
  std::vector<float> pieces;
  constexpr int sizes[] = {1, 7, 13, 0, 333, 2, 1001, 64};
  for (int i = 0; static_cast<int64_t>(pieces.size()) < 14000; ++i) {
    const int64_t size =
        std::min<int64_t>(sizes[i % std::size(sizes)], 14000 - static_cast<int64_t>(pieces.size()));
    const std::vector<float> piece = Render(synth, size);
    pieces.insert(pieces.end(), piece.begin(), piece.end());
    EXPECT_EQ(synth.Position(), static_cast<int64_t>(pieces.size()));
  }
  ASSERT_EQ(pieces.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(pieces[i], whole[i]) << "sample " << i;
}

// Once a tone and the cone's ring after it have died away, the synthesiser is as new: the next
// tone sounds as it would on a fresh one, however the silence between was rendered.
TEST(SpeakerSynth, ToneAfterALongSilenceSoundsAsOnAFreshSynth) {
  const SynthTone later{40000, 42000, 660};
  const std::vector<float> fresh = RenderTones({later}, 45000);
  const std::vector<float> after = RenderTones({{100, 1500, 440}, later}, 45000);
  EXPECT_GT(Peak(after, 100, 1500), 0.1f) << "the first tone was not heard";
  for (int64_t i = later.startSample; i < 45000; ++i)
    ASSERT_EQ(after[i], fresh[i]) << "sample " << i;
}

// The cone rings on after a tone. In the silence after it the ring is forgotten, so that the
// synthesiser comes to rest well before the ring has died away, but only once it is too small to
// be heard: a tone that follows sounds as on a fresh synthesiser, or differs by what the ring
// truly adds to it, and at the moment the ring is forgotten that is less than half a 16-bit step.
TEST(SpeakerSynth, TheRingAfterAToneIsForgottenSoonButOnlyOnceInaudible) {
  constexpr double Step = 1.0 / 32768;
  const struct Case {
    int freqHz;
    int64_t length;  // ending part of the way through a period
  } cases[] = {{65, 2000}, {123, 777}, {440, 528}, {3000, 301}};
  for (const Case& c : cases) {
    const SynthTone first{100, 100 + c.length, c.freqHz};
    SpeakerSynth alone(Rate);
    alone.Add(first);
    while (!alone.AtRest()) Render(alone, 1);
    const int64_t restGap = alone.Position() - first.endSample;
    EXPECT_LT(restGap, Rate / 20) << c.freqHz << " Hz: at rest only after 50 ms";

    // Most of a tone after `gap`, against the same tone on a fresh synthesiser.
    const auto differs = [&](int64_t gap) {
      const SynthTone next{first.endSample + gap, first.endSample + gap + 960, 440};
      const std::vector<float> after = RenderTones({first, next}, next.endSample);
      const std::vector<float> fresh = RenderTones({next}, next.endSample);
      float most = 0;
      for (int64_t i = next.startSample; i < next.endSample; ++i)
        most = std::max(most, std::abs(after[i] - fresh[i]));
      return most;
    };
    EXPECT_GT(differs(restGap / 2), Step) << c.freqHz << " Hz: the ring half way to rest is kept";
    for (const int64_t gap : {restGap - 1, restGap})
      EXPECT_LT(differs(gap), Step / 2) << c.freqHz << " Hz, " << gap << " samples on";
    for (int64_t gap = restGap + 1; gap < restGap + 40; gap += 3)
      ASSERT_EQ(differs(gap), 0.0f) << c.freqHz << " Hz, " << gap << " samples on";
  }
}

TEST(SpeakerSynth, ToneSoundsExactlyFromItsStartToItsEnd) {
  struct Case {
    int freqHz;
    int64_t start, end;
  };
  constexpr Case cases[] = {{440, 1000, 3000}, {65, 1001, 9999}, {900, 5, 277}, {3000, 77, 500}};
  for (const Case& c : cases) {
    const std::vector<float> s = RenderTones({{c.start, c.end, c.freqHz}}, c.end + 2000);
    const auto [first, last] = SoundingSpan(s);
    // The very first sample may sit on the wave's zero; the one after cannot.
    EXPECT_GE(first, c.start) << c.freqHz;
    EXPECT_LE(first, c.start + 1) << c.freqHz;
    EXPECT_EQ(last, c.end) << c.freqHz;
  }
}

// The volume scales every sample alike and moves none: the same tones, the same samples sounding,
// only softer; 0 is silence. It can change between two renders, as the player turns it.
TEST(SpeakerSynth, TheVolumeScalesTheAmplitudeAndNothingElse) {
  const std::vector<SynthTone> tones = {{100, 2000, 440}, {2000, 2500, 3000}, {3000, 6000, 65}};
  const std::vector<float> full = RenderTones(tones, 8000);
  const struct Case {
    int volume;
    double gain;
  } cases[] = {{100, 1.0}, {50, 0.25}, {10, 0.01}, {0, 0.0}, {250, 1.0}, {-5, 0.0}};
  for (const Case& c : cases) {
    SpeakerSynth synth(Rate);
    synth.SetVolume(c.volume);
    for (const SynthTone& t : tones) synth.Add(t);
    const std::vector<float> s = Render(synth, 8000);
    for (size_t i = 0; i < s.size(); ++i)
      ASSERT_NEAR(s[i], full[i] * c.gain, 1e-6) << "volume " << c.volume << ", sample " << i;
    if (c.gain > 0) {
      EXPECT_EQ(SoundingSpan(s), SoundingSpan(full)) << "volume " << c.volume;
    } else {
      EXPECT_EQ(Peak(s, 0, 8000), 0.0f) << "volume " << c.volume;
    }
  }
  // Turned down halfway through: the samples before are full, the ones after a quarter.
  SpeakerSynth synth(Rate);
  for (const SynthTone& t : tones) synth.Add(t);
  std::vector<float> s = Render(synth, 3000);
  synth.SetVolume(50);
  const std::vector<float> rest = Render(synth, 5000);
  s.insert(s.end(), rest.begin(), rest.end());
  for (size_t i = 0; i < s.size(); ++i)
    ASSERT_NEAR(s[i], full[i] * (i < 3000 ? 1.0 : 0.25), 1e-6) << "sample " << i;
}

TEST(SpeakerSynth, SilenceRendersSilence) {
  const std::vector<float> s =
      RenderTones({{0, 4000, 0}, {4000, 4500, 440}, {4500, 9000, 0}}, 10000);
  EXPECT_EQ(Peak(s, 0, 4000), 0.0f);
  EXPECT_GT(Peak(s, 4000, 4500), 0.0f);
  EXPECT_EQ(Peak(s, 4500, 10000), 0.0f);
}

TEST(SpeakerSynth, ToneWhoseStartIsAlreadyRenderedStartsAtOnce) {
  SpeakerSynth synth(Rate);
  Render(synth, 500);
  synth.Add({100, 1000, 440});
  const std::vector<float> s = Render(synth, 1000);  // samples 500..1499
  const auto [first, last] = SoundingSpan(s);
  EXPECT_LE(first, 1);
  EXPECT_EQ(last, 500);
}

TEST(SpeakerSynth, NoClickWhereTonesStartAndStop) {
  // Low notes are the hard case: the cone's high-pass carries an offset through a tone.
  constexpr int freqsHz[] = {65, 123, 440, 900, 3000};
  for (int f : freqsHz) {
    const int64_t start = 480, middle = 480 + 2400, end = 480 + 4800;
    const std::vector<float> s = RenderTones({{start, middle, f}, {middle, end, f + 50}}, 6000);
    const float peak = Peak(s, start, end);
    ASSERT_GT(peak, 0.1f) << f;
    for (int64_t boundary : {start, middle, end}) {
      // A ramp of half a millisecond: the samples next to each boundary are nearly silent.
      for (int64_t i = boundary - 2; i < boundary + 2; ++i) {
        EXPECT_LT(std::abs(s[i]), 0.03f * peak / 0.3f) << f << " Hz, sample " << i;
      }
      for (int64_t i = boundary - 4; i < boundary + 4; ++i) {
        EXPECT_LT(std::abs(s[i] - s[i - 1]), 0.05f) << f << " Hz, step at sample " << i;
      }
    }
  }
}

TEST(SpeakerSynth, ShortestTonesStayAudibleAndVolumeIsComfortable) {
  // 2 units (5 ms) and a long tone, at the ends of the game's frequency range.
  constexpr int freqsHz[] = {100, 440, 900};
  for (int f : freqsHz) {
    const std::vector<float> brief = RenderTones({{0, 240, f}}, 300);
    EXPECT_GT(Peak(brief, 0, 240), 0.2f) << f;
    const std::vector<float> held = RenderTones({{0, 48000, f}}, 48000);
    EXPECT_GT(Peak(held, 0, 48000), 0.25f) << f;
    EXPECT_LT(Peak(held, 0, 48000), 0.45f) << f;
  }
}

// A WAV file read back: header fields and samples.
struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
};

uint32_t LittleEndian(const std::string& bytes, size_t at, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

Wav ReadWav(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  Wav wav;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 8, "WAVEfmt ") ||
      bytes.compare(36, 4, "data")) {
    ADD_FAILURE() << path << " is not a plain WAV file";
    return wav;
  }
  EXPECT_EQ(LittleEndian(bytes, 4, 4), bytes.size() - 8);
  EXPECT_EQ(LittleEndian(bytes, 20, 2), 1u) << "PCM";
  wav.channels = static_cast<int>(LittleEndian(bytes, 22, 2));
  wav.rate = static_cast<int>(LittleEndian(bytes, 24, 4));
  EXPECT_EQ(LittleEndian(bytes, 28, 4), static_cast<uint32_t>(wav.rate * 2));
  wav.bits = static_cast<int>(LittleEndian(bytes, 34, 2));
  const uint32_t dataBytes = LittleEndian(bytes, 40, 4);
  EXPECT_EQ(dataBytes, bytes.size() - 44);
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    wav.samples.push_back(static_cast<int16_t>(LittleEndian(bytes, i, 2)));
  }
  return wav;
}

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

TEST(WriteWav, KnownToneComesBackWithItsPitchAndLength) {
  constexpr int64_t start = 4800, length = 9600;  // 440 Hz for 200 ms after 100 ms of silence
  const std::vector<float> samples = RenderTones({{start, start + length, 440}}, 24000);
  const std::string path = TempPath("delvorix_synth_440.wav");
  ASSERT_TRUE(WriteWav(path, samples, Rate));
  const Wav wav = ReadWav(path);
  std::filesystem::remove(path);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.rate, Rate);
  EXPECT_EQ(wav.bits, 16);
  ASSERT_EQ(wav.samples.size(), samples.size());

  int64_t first = -1, last = -1;
  std::vector<double> upCrossings;  // interpolated sample positions of rising zero crossings
  for (int64_t i = 0; i < static_cast<int64_t>(wav.samples.size()); ++i) {
    if (wav.samples[i] == 0) continue;
    if (first < 0) first = i;
    last = i;
    const int a = wav.samples[i - 1], b = wav.samples[i];
    if (a < 0 && b >= 0) upCrossings.push_back(static_cast<double>(i - 1) - a / double(b - a));
  }
  EXPECT_NEAR(static_cast<double>(first), start, 2);
  EXPECT_NEAR(static_cast<double>(last + 1), start + length, 2);
  ASSERT_GE(upCrossings.size(), 80u);
  const double periods = static_cast<double>(upCrossings.size() - 1);
  const double measuredHz = periods * Rate / (upCrossings.back() - upCrossings.front());
  EXPECT_NEAR(measuredHz, 440, 0.5);
}

TEST(WriteWav, ClampsSamplesToTheSixteenBitRange) {
  const std::vector<float> samples = {0.0f,  0.5f, -0.5f, 1.0f,
                                      -1.0f, 3.0f, -7.5f, std::numeric_limits<float>::quiet_NaN()};
  const std::string path = TempPath("delvorix_synth_clamp.wav");
  ASSERT_TRUE(WriteWav(path, samples, 22050));
  const Wav wav = ReadWav(path);
  std::filesystem::remove(path);
  EXPECT_EQ(wav.rate, 22050);
  EXPECT_EQ(wav.samples, (std::vector<int16_t>{0, 16384, -16384, 32767, -32767, 32767, -32767, 0}));
}

TEST(WriteWav, FalseWhenTheFileCannotBeWritten) {
  const std::vector<float> samples(100, 0.1f);
  EXPECT_FALSE(WriteWav(TempPath("no-such-folder-delvorix/out.wav"), samples, Rate));
  EXPECT_FALSE(WriteWav(std::filesystem::temp_directory_path().string(), samples, Rate));
}

}  // namespace
