#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/speaker.h"
#include "platform/synth.h"

class Pacer;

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

// The speaker through WebAudio. Browsers let a page make sound only after a key or a click, so
// it starts silent; the page starts it at the first one. Until then tones are passed over, as
// with no audio device in the window, and the timing is the same.
class WebAudio {
 public:
  // The page's audio node pulls this many samples at a time.
  static constexpr int kBlockSamples = 1024;

  void Start(int sampleRate);
  bool started() const { return synth_.has_value(); }
  // The next block of samples; `playbackTime` is when its first one is heard, in the audio
  // context's seconds.
  std::span<const float> Render(int samples, double playbackTime);
  // Hands the speaker's new entries to the synthesiser, as the window's audio does. `moved`
  // says that the pacer's anchor just moved, so the sample line must follow it.
  void Feed(const Speaker& speaker, const Pacer& pacer, int64_t realNs, bool moved);

 private:
  int64_t HeardSample() const;  // the sample the listener hears now

  int sampleRate_ = 0;
  std::optional<SpeakerSynth> synth_;
  std::optional<TonePlacer> placer_;
  std::vector<float> block_;
  size_t fed_ = 0;
  bool based_ = false;
  int64_t blockSample_ = 0;  // the first sample of the last block rendered
  double blockTime_ = -1;    // and when it is heard
  int64_t latencySamples_ = 0;
};
