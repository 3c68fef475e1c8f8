/*
 * Maps emulated cycles to samples along a straight line through one base point and lays tones on
 * it. Follow sets the base, so it has to run before Place. A rebase leaves lastEnd_ alone, which
 * keeps tones in order and apart.
 */
#include "host/sound/tone_placer.h"

#include <algorithm>
#include <cstdlib>

#include "host/session/pacing.h"
#include "pc/clock.h"
#include "runtime/timer.h"

namespace {

// How far the sample line may wander from real time before it is pulled back (while silent).
constexpr int64_t DriftNs = 10'000'000;

}  // namespace

uint64_t FirstStartingAt(const ToneTimeline& timeline, uint64_t cycle) {
  // Searches back from the newest entry, relying on start cycles that never decrease; gives size()
  // when none qualifies.
  uint64_t first = timeline.size();
  while (first > timeline.FirstIndex() && timeline[first - 1].startCycle >= cycle) --first;
  return first;
}

void TonePlacer::Rebase(uint64_t cycle, int64_t sample) {
  baseCycle_ = cycle;
  baseSample_ = sample;
}

int64_t TonePlacer::SampleAt(uint64_t cycle) const {
  // Cycles are unsigned, so the smaller is taken from the larger and the sign put on afterwards.
  const int64_t delta = cycle >= baseCycle_ ? static_cast<int64_t>(cycle - baseCycle_)
                                            : -static_cast<int64_t>(baseCycle_ - cycle);
  return baseSample_ + ScaleFloor(delta, sampleRate_, PitCyclesPerSecond);
}

SynthTone TonePlacer::Place(const ToneSegment& segment, int64_t earliest) {
  const int64_t start = SampleAt(segment.startCycle);
  const int64_t length = std::max<int64_t>(0, SampleAt(segment.endCycle) - start);
  // With lastEnd_ at 120, a segment on samples 100 to 150 plays from 120 to 170.
  const int64_t at = std::max({start, earliest, lastEnd_});
  lastEnd_ = at + length;
  return SynthTone{at, lastEnd_, segment.freqHz};
}

void TonePlacer::Follow(uint64_t cycle, int64_t wanted, int64_t rendered, bool moved) {
  const bool silent = lastEnd_ <= rendered;
  const bool drifted =
      std::llabs(SampleAt(cycle) - wanted) > ScaleFloor(DriftNs, sampleRate_, NsPerSecond);
  if (based_ && !moved && !(silent && drifted)) return;
  Rebase(cycle, wanted);
  based_ = true;
}
