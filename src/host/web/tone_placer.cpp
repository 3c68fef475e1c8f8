/*
 * Maps emulated cycles to output samples from a movable base point and lays tones one after
 * another on that line.
 */
#include "host/web/tone_placer.h"

#include <algorithm>

#include "platform/clock.h"

namespace {

constexpr int64_t kPit = static_cast<int64_t>(PitHz);

// floor(a * num / den) for any sign of a, den > 0, without overflow on long sessions.
int64_t ScaleFloor(int64_t a, int64_t num, int64_t den) {
  if (a >= 0) return a / den * num + a % den * num / den;
  // Division truncates toward zero, so a negative value is negated, rounded up and negated back:
  // -1 * 1 / 2 gives -1, not 0.
  const int64_t b = -a;
  const int64_t up = b / den * num + (b % den * num + den - 1) / den;
  return -up;
}

}  // namespace

void TonePlacer::Rebase(uint64_t cycle, int64_t sample) {
  baseCycle_ = cycle;
  baseSample_ = sample;
}

int64_t TonePlacer::SampleAt(uint64_t cycle) const {
  const int64_t delta = cycle >= baseCycle_ ? static_cast<int64_t>(cycle - baseCycle_)
                                            : -static_cast<int64_t>(baseCycle_ - cycle);
  return baseSample_ + ScaleFloor(delta, sampleRate_, kPit);
}

SynthTone TonePlacer::Place(const ToneSegment& segment, int64_t earliest) {
  const int64_t start = SampleAt(segment.startCycle);
  // The length is taken before any delay is applied, so a tone pushed later keeps its full
  // duration.
  const int64_t length = std::max<int64_t>(0, SampleAt(segment.endCycle) - start);
  const int64_t at = std::max({start, earliest, lastEnd_});
  lastEnd_ = at + length;
  return SynthTone{at, lastEnd_, segment.freqHz};
}
