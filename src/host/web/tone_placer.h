#pragma once
#include <cstdint>

#include "platform/speaker.h"
#include "platform/synth.h"

// Places the speaker's tones, given in emulated cycles, on the output's sample line, as the
// window's audio does: durations come from emulated time alone, and a tone never starts
// before the previous one ended, so moving the base only delays later tones.
class TonePlacer {
 public:
  explicit TonePlacer(int sampleRate) : sampleRate_(sampleRate) {}
  void Rebase(uint64_t cycle, int64_t sample);  // from now on `cycle` falls on `sample`
  int64_t SampleAt(uint64_t cycle) const;
  // The segment in samples, starting no earlier than `earliest` and the end of the last one.
  SynthTone Place(const ToneSegment& segment, int64_t earliest);
  int64_t LastEnd() const { return lastEnd_; }

 private:
  int sampleRate_;
  uint64_t baseCycle_ = 0;
  int64_t baseSample_ = 0;
  int64_t lastEnd_ = 0;
};
