#include "host/web/web_audio.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/sdl/pacing.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kPit = static_cast<int64_t>(PitHz);
constexpr int64_t kNsPerSecond = 1'000'000'000;
// How far the sample line may wander from real time before it is pulled back (while silent).
constexpr int64_t kDriftNs = 10'000'000;
// Room for the page's audio node to come round, beyond the two blocks it keeps in hand.
constexpr int64_t kMarginNs = 5'000'000;
constexpr int kLargestBlock = 16384;

// floor(a * num / den) for any sign of a, den > 0, without overflow on long sessions.
int64_t ScaleFloor(int64_t a, int64_t num, int64_t den) {
  if (a >= 0) return a / den * num + a % den * num / den;
  const int64_t b = -a;
  const int64_t up = b / den * num + (b % den * num + den - 1) / den;
  return -up;
}

// clang-format off
// The audio context's time that the listener hears now, in seconds.
EM_JS(double, HeardContextTime, (), {
  return Module.delvorixPage.heardTime();
});
// clang-format on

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
  const int64_t length = std::max<int64_t>(0, SampleAt(segment.endCycle) - start);
  const int64_t at = std::max({start, earliest, lastEnd_});
  lastEnd_ = at + length;
  return SynthTone{at, lastEnd_, segment.freqHz};
}

void WebAudio::Start(int sampleRate) {
  if (synth_ || sampleRate < 8000 || sampleRate > 384000) return;
  sampleRate_ = sampleRate;
  synth_.emplace(sampleRate);
  placer_.emplace(sampleRate);
  latencySamples_ = 2 * kBlockSamples + ScaleFloor(kMarginNs, sampleRate, kNsPerSecond);
  based_ = false;
}

std::span<const float> WebAudio::Render(int samples, double playbackTime) {
  if (!synth_) return {};
  block_.resize(static_cast<size_t>(std::clamp(samples, 0, kLargestBlock)));
  blockSample_ = synth_->Position();
  blockTime_ = playbackTime;
  synth_->Render(block_);
  return block_;
}

int64_t WebAudio::HeardSample() const {
  if (blockTime_ < 0) return synth_->Position();
  const double ahead = (HeardContextTime() - blockTime_) * sampleRate_;
  return blockSample_ + static_cast<int64_t>(std::floor(ahead));
}

void WebAudio::Feed(const Speaker& speaker, const Pacer& pacer, int64_t realNs, bool moved) {
  const auto& timeline = speaker.timeline;
  if (fed_ > timeline.size()) fed_ = timeline.size();
  if (!synth_) {
    fed_ = timeline.size();  // nobody can hear these yet
    return;
  }
  const int64_t rendered = synth_->Position();
  const uint64_t cycleNow = pacer.CycleAt(realNs);
  const int64_t wanted = HeardSample() + latencySamples_;
  const bool silent = placer_->LastEnd() <= rendered;
  const int64_t drift = placer_->SampleAt(cycleNow) - wanted;
  const bool drifted = std::llabs(drift) > ScaleFloor(kDriftNs, sampleRate_, kNsPerSecond);
  if (!based_ || moved || (silent && drifted)) {
    placer_->Rebase(cycleNow, wanted);
    based_ = true;
  }
  for (; fed_ < timeline.size(); ++fed_) {
    const SynthTone tone = placer_->Place(timeline[fed_], rendered);
    if (tone.endSample > tone.startSample) synth_->Add(tone);
  }
}
