// Where the speaker's tones land on an audio output's sample line, for every host's audio.
#include "host/sound/tone_placer.h"

#include <gtest/gtest.h>

#include "pc/clock.h"

namespace {

constexpr int SamplesPerSecond = 48000;
constexpr uint64_t TickCycles = CyclesPerTick;

constexpr uint64_t CyclesInSecond = PitHz;  // a whole second of cycles is a whole number of samples

TEST(TonePlacer, EmulatedTimesLandOnTheSampleLine) {
  TonePlacer placer(SamplesPerSecond);
  placer.Rebase(10 * CyclesInSecond, 1000);
  const SynthTone a = placer.Place({11 * CyclesInSecond, 13 * CyclesInSecond, 440}, 0);
  EXPECT_EQ(a.startSample, 1000 + SamplesPerSecond);
  EXPECT_EQ(a.endSample - a.startSample, 2 * SamplesPerSecond);
  EXPECT_EQ(a.freqHz, 440);
  // A segment that began before the base is placed before it too.
  TonePlacer early(SamplesPerSecond);
  early.Rebase(2 * CyclesInSecond, 2 * SamplesPerSecond);
  EXPECT_EQ(early.Place({CyclesInSecond, 2 * CyclesInSecond, 100}, 0).startSample,
            SamplesPerSecond);
}

TEST(TonePlacer, LateStartsKeepTheirLengthAndPushTheNextOnes) {
  TonePlacer placer(SamplesPerSecond);
  placer.Rebase(0, 0);
  // Rendered up to sample 10000 already: the first tone starts there, as long as it was.
  const SynthTone first = placer.Place({0, 2 * TickCycles, 200}, 10000);
  EXPECT_EQ(first.startSample, 10000);
  EXPECT_EQ(first.endSample - first.startSample, placer.SampleAt(2 * TickCycles));
  // The next one was due during the first: it follows it, never overlapping.
  const SynthTone second = placer.Place({TickCycles, 3 * TickCycles, 300}, 0);
  EXPECT_EQ(second.startSample, first.endSample);
  EXPECT_EQ(second.endSample - second.startSample,
            placer.SampleAt(3 * TickCycles) - placer.SampleAt(TickCycles));
  EXPECT_EQ(placer.LastEnd(), second.endSample);
  // A silence has a length too, and a segment of no length stays one.
  const SynthTone none = placer.Place({5 * TickCycles, 5 * TickCycles, 0}, 0);
  EXPECT_EQ(none.endSample, none.startSample);
}

TEST(TonePlacer, LengthsComeFromEmulatedTimeWhateverTheBase) {
  // A tone of 2 sound units (2/22 of a tick) lasts the same number of samples everywhere.
  const uint64_t twoUnits = 2 * CyclesPerTick / 22;
  const int64_t want = static_cast<int64_t>(twoUnits * 48000 / PitHz);
  for (const int64_t base : {0LL, 960LL, 123457LL}) {
    TonePlacer s(48000);
    s.Rebase(1'000'000, base);
    const SynthTone t =
        s.Place({1'000'000 + 5 * CyclesPerTick, 1'000'000 + 5 * CyclesPerTick + twoUnits, 440}, 0);
    EXPECT_NEAR(static_cast<double>(t.endSample - t.startSample), static_cast<double>(want), 1.0)
        << "base " << base;
    EXPECT_EQ(t.freqHz, 440);
  }
}

TEST(TonePlacer, BackToBackTonesNeitherGapNorOverlap) {
  TonePlacer s(48000);
  s.Rebase(0, 0);
  uint64_t cycle = 0;
  int64_t lastEnd = 0;
  for (int i = 0; i < 50; ++i) {
    const uint64_t length = 5958 + i;  // lengths that do not fall on whole samples
    const SynthTone t = s.Place({cycle, cycle + length, 100 + i}, 0);
    EXPECT_EQ(t.startSample, lastEnd) << "tone " << i;
    lastEnd = t.endSample;
    cycle += length;
  }
  EXPECT_EQ(lastEnd, s.SampleAt(cycle));
}

TEST(TonePlacer, AMovedBaseOrLateFeedOnlyDelaysLaterTones) {
  TonePlacer s(48000);
  s.Rebase(0, 0);
  const SynthTone first = s.Place({0, PitHz, 200}, 0);  // one second
  EXPECT_EQ(first.endSample, 48000);
  // The base moves back (the anchor moved after a stall): the next tone would land inside
  // the first; it waits for it instead and keeps its length.
  s.Rebase(PitHz / 2, 0);
  const SynthTone second = s.Place({PitHz / 2, PitHz, 300}, 0);
  EXPECT_EQ(second.startSample, first.endSample);
  EXPECT_EQ(second.endSample - second.startSample, 24000);
  // Fed after its start was already rendered: starts at the first unrendered sample.
  const SynthTone third = s.Place({PitHz, PitHz + PitHz / 4, 400}, 100000);
  EXPECT_EQ(third.startSample, 100000);
  EXPECT_EQ(third.endSample - third.startSample, s.SampleAt(PitHz + PitHz / 4) - s.SampleAt(PitHz));
  EXPECT_NEAR(static_cast<double>(third.endSample - third.startSample), 12000.0, 1.0);
}

TEST(TonePlacer, FollowsRealTimeOnlyWhereNoToneIsCutOrStretched) {
  constexpr int64_t Drift = SamplesPerSecond / 100;  // 10 ms of samples
  const struct Case {
    const char* name;
    bool first;      // no line yet
    bool moved;      // the pacer's anchor moved
    bool playing;    // a tone is still to play past what is rendered
    int64_t wander;  // how far `wanted` lies from where the line puts the cycle
    bool wantRebase;
  } cases[] = {
      {"the first call sets the line, even mid-tone", true, false, true, 3 * Drift, true},
      {"a moved anchor moves it, even mid-tone", false, true, true, -2 * Drift, true},
      {"silent and wandered far: pulled back", false, false, false, Drift + 1, true},
      {"silent and wandered far the other way", false, false, false, -Drift - 1, true},
      {"silent but within the drift: kept", false, false, false, Drift, false},
      {"wandered far but a tone plays: kept", false, false, true, 5 * Drift, false},
  };
  for (const Case& c : cases) {
    TonePlacer placer(SamplesPerSecond);
    if (!c.first) placer.Follow(0, 0, 0, false);  // the line: cycle 0 at sample 0
    if (c.playing) placer.Place({0, 10 * CyclesInSecond, 440}, 0);
    const uint64_t cycle = CyclesInSecond;  // on the line at sample SamplesPerSecond
    placer.Follow(cycle, SamplesPerSecond + c.wander, SamplesPerSecond, c.moved);
    EXPECT_EQ(placer.SampleAt(cycle), c.wantRebase ? SamplesPerSecond + c.wander : SamplesPerSecond)
        << c.name;
  }
}

}  // namespace
