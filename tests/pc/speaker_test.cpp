/*
 * Plays tones on fresh simulated machines and checks the two things the calls change: the cycle
 * clock and the speaker's timeline of tone segments. PlayTone turns a duration into whole sound
 * units, places the segment behind what is already queued and moves the clock when it has to wait;
 * Beep joins the same queue. The later tests set a keep mark or add readers before the first tone,
 * then check which ended segments the timeline lets go while its indexes keep counting.
 */
#include "pc/speaker.h"
#include "runtime/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "pc/machine.h"
#include "pc/stop.h"

namespace {

// Where a run of `units` sound units from cycle 0 ends.
uint64_t UnitCycles(uint64_t units) { return (units * CyclesPerTick + 11) / 22; }

// A normal return fails the test as well as a wrong message. An exception of another type is not
// caught here and fails the calling test by itself.
void ExpectIllegalFunctionCall(Machine& m, int freqHz, float durationTicks) {
  try {
    PlayTone(m, freqHz, durationTicks);
    ADD_FAILURE() << "no error for " << freqHz << " Hz, " << durationTicks << " ticks";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.message, "Illegal function call");
  }
}

TEST(PlayTone, DurationsBecomeRoundedSoundUnits) {
  struct Case {
    float durationTicks;
    uint64_t units;
  };
  // The duration times 22 is rounded to the nearest unit: 0.3 ticks is 6.6 units and gives 7, 0.2
  // is 4.4 and gives 4, and 0.04 is 0.88 and still gives 1.
  constexpr Case cases[] = {{0.1f, 2}, {0.2f, 4}, {0.3f, 7}, {1.0f, 22}, {2.5f, 55}, {0.04f, 1}};
  for (const Case& c : cases) {
    Machine m;
    PlayTone(m, 440, c.durationTicks);
    ASSERT_EQ(m.speaker.timeline.size(), 1u) << c.durationTicks;
    const ToneSegment& s = m.speaker.timeline[0];
    EXPECT_EQ(s.startCycle, 0u) << c.durationTicks;
    EXPECT_EQ(s.endCycle, UnitCycles(c.units)) << c.durationTicks;
    EXPECT_EQ(s.freqHz, 440) << c.durationTicks;
  }
}

TEST(PlayTone, ForegroundWaitsForThePreviousToneOnly) {
  Machine m;
  PlayTone(m, 300, 0.3f);
  EXPECT_EQ(m.clock.now, 0u) << "the first tone starts and the call returns at once";
  PlayTone(m, 400, 0.3f);
  EXPECT_EQ(m.clock.now, UnitCycles(7)) << "the second call returns when the first ends";
  ASSERT_EQ(m.speaker.timeline.size(), 2u);
  EXPECT_EQ(m.speaker.timeline[1].startCycle, UnitCycles(7));
  // The end is rounded from the whole run of 14 units. With 65536 cycles to a tick that is 41705,
  // while two separately rounded tones of 7 units would end at 2 * 20852 = 41704.
  EXPECT_EQ(m.speaker.timeline[1].endCycle, UnitCycles(14));
  EXPECT_EQ(m.speaker.timeline[1].freqHz, 400);
}

TEST(PlayTone, ToneOfNoUnitsIsNotPlayedAndDoesNotWait) {
  Machine m;
  // This tone is still sounding at the next call, so a wait there would show as a clock that
  // moved.
  PlayTone(m, 300, 0.3f);
  PlayTone(m, 500, 0.01f);  // 0.22 units
  EXPECT_EQ(m.clock.now, 0u);
  EXPECT_EQ(m.speaker.timeline.size(), 1u);
}

TEST(PlayTone, IdleSpeakerStartsTheToneNow) {
  Machine m;
  PlayTone(m, 300, 0.3f);
  Idle(m, 100000, false);
  m.speaker.background = true;
  PlayTone(m, 300, 0.3f);
  ASSERT_EQ(m.speaker.timeline.size(), 2u);
  EXPECT_EQ(m.speaker.timeline[1].startCycle, 100000u);
  // An idle speaker begins a new run of units at the current cycle, so the 7 units are rounded
  // from 100000 and not from cycle 0.
  EXPECT_EQ(m.speaker.timeline[1].endCycle, 100000u + UnitCycles(7));
}

TEST(PlayTone, BackgroundQueuesWithoutWaitingUntilTheQueueIsFull) {
  Machine m;
  m.speaker.background = true;
  for (int i = 0; i < SoundQueueSize; ++i) PlayTone(m, 100 + i, 0.3f);
  EXPECT_EQ(m.clock.now, 0u) << "the loop returns long before its last tone ends";
  EXPECT_EQ(m.speaker.timeline.back().endCycle, UnitCycles(7 * SoundQueueSize));
  // No time has passed, so the first tone is sounding, and it counts as an entry along with those
  // behind it.
  EXPECT_EQ(QueuedEntries(m), SoundQueueSize);

  PlayTone(m, 900, 0.3f);
  EXPECT_EQ(m.clock.now, UnitCycles(7)) << "a full queue makes room when its first entry ends";
  EXPECT_EQ(QueuedEntries(m), SoundQueueSize);
  // The wait frees one place but shifts no start time: the new tone still follows the last one
  // queued.
  EXPECT_EQ(m.speaker.timeline.back().startCycle, UnitCycles(7 * SoundQueueSize));
}

TEST(PlayTone, LongRunOfTonesDoesNotDrift) {
  // 2 units are 5957.8 cycles; rounding each tone on its own would lose 2000 cycles here.
  Machine m;
  for (int i = 0; i < 11000; ++i) PlayTone(m, 200 + i % 7, 0.1f);
  const auto& timeline = m.speaker.timeline;
  ASSERT_EQ(timeline.size(), 11000u);
  EXPECT_EQ(timeline.back().endCycle, 1000 * CyclesPerTick);  // 22000 units, 1000 ticks
  // Rounding may make one tone a cycle longer than another, but each start must equal the previous
  // end exactly, with no gap or overlap.
  for (size_t i = 1; i < timeline.size(); ++i) {
    ASSERT_EQ(timeline[i].startCycle, timeline[i - 1].endCycle) << "gap before tone " << i;
  }
}

TEST(PlayTone, RefusesWhatTheToneStatementRefuses) {
  struct Case {
    int freqHz;
    float durationTicks;
  };
  // Each row has one bad argument beside a good one, so a failure points at one limit. NaN needs
  // its own row because it compares false with both ends of a range.
  constexpr Case cases[] = {{440, -1.0f},
                            {0, 1.0f},
                            {36, 1.0f},
                            {32768, 1.0f},
                            {-440, 1.0f},
                            {440, 65536.0f},
                            {440, std::numeric_limits<float>::quiet_NaN()}};
  for (const Case& c : cases) {
    Machine m;
    ExpectIllegalFunctionCall(m, c.freqHz, c.durationTicks);
    // A refused call must leave the timeline untouched, so the arguments have to be checked before
    // anything is queued.
    EXPECT_TRUE(m.speaker.timeline.empty());
  }
}

TEST(Beep, FollowsTheQueueAndReturnsWhenItEnds) {
  Machine m;
  // In background mode the two tones queue without a wait, so the clock is still at 0 when Beep is
  // called.
  m.speaker.background = true;
  PlayTone(m, 300, 0.3f);
  PlayTone(m, 300, 0.3f);
  Beep(m);
  ASSERT_EQ(m.speaker.timeline.size(), 3u);
  const ToneSegment& bell = m.speaker.timeline[2];
  EXPECT_EQ(bell.startCycle, UnitCycles(14));
  EXPECT_GT(bell.freqHz, 800);
  EXPECT_LT(bell.freqHz, 900);
  const double seconds = static_cast<double>(bell.endCycle - bell.startCycle) / PitHz;
  EXPECT_GE(seconds, 0.25);
  EXPECT_LE(seconds, 0.5);
  // Beep waits for its own end even in background mode.
  EXPECT_EQ(m.clock.now, bell.endCycle);
}

// ---- What the speaker's record keeps ----

// Ten foreground tones: each is queued once the one before has ended, so when the tenth comes
// the first nine have ended and may go, as far as the keep mark and the readers allow.
TEST(ToneTimeline, LetsGoOnlyOfWhatEndedAndNobodyNeeds) {
  // 0 cannot stand for "no reader", since it is a real count: a reader that has taken nothing yet.
  constexpr uint64_t None = UINT64_MAX;
  struct Case {
    const char* name;
    uint64_t keepFrom;
    uint64_t took1, took2;  // what each reader took before the tenth tone; None: no reader
    uint64_t firstHeld;
  };
  // The first index held is the smallest of the 9 ended tones, the keep mark and the slowest
  // reader's count. For the two readers that is min(9, 7, 3) = 3; a count of 50 leaves 9.
  constexpr Case cases[] = {
      {"a bare machine keeps everything", 0, None, None, 0},
      {"a host's mark keeps only the tone that sounds", ToneTimeline::KeepNothingEnded, None, None,
       9},
      {"a mark keeps what follows it", 4, None, None, 4},
      {"a reader holds what it has not taken", ToneTimeline::KeepNothingEnded, 6, None, 6},
      {"a reader that took everything holds nothing", ToneTimeline::KeepNothingEnded, 9, None, 9},
      {"the slower of two readers", ToneTimeline::KeepNothingEnded, 7, 3, 3},
      {"the mark before the reader", 2, 7, None, 2},
      {"a reader that took more than there is", ToneTimeline::KeepNothingEnded, 50, None, 9},
  };
  for (const Case& c : cases) {
    Machine m;
    ToneTimeline& t = m.speaker.timeline;
    t.KeepFrom(c.keepFrom);
    const int reader1 = c.took1 == None ? -1 : t.AddReader();
    const int reader2 = c.took2 == None ? -1 : t.AddReader();
    for (int i = 0; i < 9; ++i) PlayTone(m, 200 + i, 0.3f);
    if (reader1 >= 0) t.Took(reader1, c.took1);
    if (reader2 >= 0) t.Took(reader2, c.took2);
    // This call waits for the ninth tone to end, so the counts reported just above must be in
    // place before it.
    PlayTone(m, 209, 0.3f);
    // The size counts the tones ever queued, not those held, so it is 10 even when a single one is
    // left.
    EXPECT_EQ(t.size(), 10u) << c.name;
    EXPECT_EQ(t.FirstIndex(), c.firstHeld) << c.name;
    // Indexes still count from the first tone ever queued.
    for (uint64_t i = t.FirstIndex(); i < t.size(); ++i) {
      EXPECT_EQ(t[i].freqHz, 200 + static_cast<int>(i)) << c.name << ", tone " << i;
    }
    if (c.firstHeld > 0) {
      EXPECT_THROW(t.at(c.firstHeld - 1), std::out_of_range) << c.name;
    }
    EXPECT_THROW(t.at(10), std::out_of_range) << c.name;
  }
}

TEST(ToneTimeline, AReaderGoneHoldsNothingMore) {
  Machine m;
  ToneTimeline& t = m.speaker.timeline;
  t.KeepFrom(ToneTimeline::KeepNothingEnded);
  const int reader = t.AddReader();
  for (int i = 0; i < 5; ++i) PlayTone(m, 300, 0.3f);
  // Four tones have ended by now, but the reader has taken none, so index 0 is held in spite of
  // the mark.
  EXPECT_EQ(t.FirstIndex(), 0u);
  t.RemoveReader(reader);
  // The fifth tone ends during this call, so indexes 0 to 4 can go.
  PlayTone(m, 300, 0.3f);
  EXPECT_EQ(t.FirstIndex(), 5u);
}

// Letting go changes nothing that the speaker does: the same calls give the same times and the
// same entries, while the record stays small.
TEST(ToneTimeline, ABoundedRecordPlaysAsTheWholeOne) {
  const auto play = [](Machine& m, size_t& mostHeld) {
    for (int round = 0; round < 40; ++round) {
      PlayTone(m, 300 + round, 0.3f);
      PlayTone(m, 400, 0.1f);
      // The switch comes after the round's first two tones, so those play in the mode the round
      // before left behind.
      m.speaker.background = round % 2 == 1;
      PlayTune(m, "L16CDEFGABCDEFGABCDEFGABCDEFGAB");  // more notes than the queue holds
      Idle(m, m.clock.now + CyclesPerTick * static_cast<uint64_t>(round % 5), false);
      if (round % 7 == 0) Beep(m);
      mostHeld =
          std::max<size_t>(mostHeld, m.speaker.timeline.size() - m.speaker.timeline.FirstIndex());
    }
  };
  Machine whole, bounded;
  bounded.speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
  size_t wholeHeld = 0, boundedHeld = 0;
  play(whole, wholeHeld);
  play(bounded, boundedHeld);
  EXPECT_EQ(bounded.clock.now, whole.clock.now);
  ASSERT_EQ(bounded.speaker.timeline.size(), whole.speaker.timeline.size());
  // Entries below the bounded record's first index are gone there, so the comparison covers the
  // ones both machines still hold.
  for (uint64_t i = bounded.speaker.timeline.FirstIndex(); i < bounded.speaker.timeline.size();
       ++i) {
    const ToneSegment& a = bounded.speaker.timeline[i];
    const ToneSegment& b = whole.speaker.timeline[i];
    EXPECT_EQ(a.startCycle, b.startCycle) << "entry " << i;
    EXPECT_EQ(a.endCycle, b.endCycle) << "entry " << i;
    EXPECT_EQ(a.freqHz, b.freqHz) << "entry " << i;
  }
  EXPECT_EQ(QueuedEntries(bounded), QueuedEntries(whole));
  // Without a mark the first index stays 0, so the most held equals the full size.
  EXPECT_EQ(wholeHeld, whole.speaker.timeline.size());
  EXPECT_LE(boundedHeld, static_cast<size_t>(2 * SoundQueueSize + 2));
}

}  // namespace
