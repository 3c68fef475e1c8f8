#pragma once
#include <cstdint>

#include "pc/speaker.h"
#include "pc/synth.h"

// Places the speaker's tones, given in emulated cycles, on an audio output's sample line.
// Durations come from emulated time alone, so a tone lasts as long in samples whatever the
// buffering; a tone never starts before the previous one ended, so moving the base only delays
// later tones.
// The first of the timeline's entries that starts at `cycle` or later: what is still to be heard
// when play goes on from `cycle` (a tone that began before it is not taken up halfway).
uint64_t FirstStartingAt(const ToneTimeline& timeline, uint64_t cycle);

class TonePlacer {
 public:
  explicit TonePlacer(int sampleRate) : sampleRate_(sampleRate) {}
  void Rebase(uint64_t cycle, int64_t sample);  // from now on `cycle` falls on `sample`
  int64_t SampleAt(uint64_t cycle) const;
  // The segment in samples, starting no earlier than `earliest` and the end of the last one.
  SynthTone Place(const ToneSegment& segment, int64_t earliest);
  int64_t LastEnd() const { return lastEnd_; }
  // Keeps the sample line with real time, `wanted` being the sample that emulated `cycle` should
  // fall on now. Rebased on the first call and when the pacer's anchor `moved`; otherwise only
  // while nothing is left to play past `rendered`, and only once the line has wandered more than
  // a little: a rebase within a tone would cut or stretch it.
  void Follow(uint64_t cycle, int64_t wanted, int64_t rendered, bool moved);

 private:
  int sampleRate_;
  uint64_t baseCycle_ = 0;
  int64_t baseSample_ = 0;
  int64_t lastEnd_ = 0;
  bool based_ = false;
};
