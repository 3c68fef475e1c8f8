#include "pc/synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace {

constexpr double Volume = 0.25;         // square peaks land near 0.3-0.4 after the filters
constexpr double RampSeconds = 0.0005;  // fade in and out: no clicks, short tones stay audible
constexpr double ConeLowPassHz = 5000;
constexpr double DcBlockHz = 40;
constexpr double Negligible = 1e-12;  // filter tails below this are silence
// In the silence after a tone, the cone's memory of it is forgotten once this small: the next
// tone then starts from still filters, which moves none of its samples by more than Volume
// times this, a quarter of one step of 16-bit output. Some 40 ms after a tone, rather than the
// 110 ms its ring takes to fall below Negligible.
constexpr double Inaudible = 1.0 / 32768;

// Corrects a naive square's jump at phase 0 (t is the phase, dt the step a sample).
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// A square wave of amplitude 1 without the harmonics the sample rate cannot carry.
double BandLimitedSquare(double phase, double dt) {
  if (dt >= 0.5) return 0;  // the fundamental itself is above the Nyquist frequency
  if (dt >= 1.0 / 6) return 4 / std::numbers::pi * std::sin(2 * std::numbers::pi * phase);
  const double naive = phase < 0.5 ? 1 : -1;
  return naive + PolyBlep(phase, dt) - PolyBlep(std::fmod(phase + 0.5, 1.0), dt);
}

double Flush(double x) { return std::abs(x) < Negligible ? 0 : x; }

}  // namespace

SpeakerSynth::SpeakerSynth(int sampleRate)
    : sampleRate_(std::max(1, sampleRate)),
      rampSamples_(std::max(1.0, RampSeconds * sampleRate_)),
      lowPassCoefficient_(1 - std::exp(-2 * std::numbers::pi * ConeLowPassHz / sampleRate_)),
      highPassCoefficient_(std::exp(-2 * std::numbers::pi * DcBlockHz / sampleRate_)) {}

void SpeakerSynth::DropTones() { tones_.clear(); }

void SpeakerSynth::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  // Loudness goes roughly with the square of the amplitude: even steps sound even.
  const double level = volume_ / 100.0;
  gain_ = level * level;
}

void SpeakerSynth::Add(SynthTone tone) {
  if (tone.freqHz <= 0) return;  // silence is where no tone is
  tone.startSample = std::max(tone.startSample, position_);
  if (!tones_.empty()) tone.startSample = std::max(tone.startSample, tones_.back().endSample);
  if (tone.endSample <= tone.startSample) return;
  tones_.push_back(tone);
}

void SpeakerSynth::Render(std::span<float> out) {
  // Long silences between the game's short tones cost next to nothing.
  size_t i = 0;
  while (i < out.size()) {
    const auto silent =
        static_cast<size_t>(std::min<int64_t>(SilentAhead(), static_cast<int64_t>(out.size() - i)));
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(i), silent, 0.0f);
    position_ += static_cast<int64_t>(silent);
    i += silent;
    if (i < out.size()) out[i++] = NextSample();
  }
}

bool SpeakerSynth::Still() const {
  return highPassIn_ == 0 && std::abs(highPassOut_) < Inaudible && std::abs(lowPass_) < Inaudible;
}

bool SpeakerSynth::AtRest() const {
  return Still() && (tones_.empty() || tones_.back().endSample <= position_);
}

int64_t SpeakerSynth::SilentAhead() {
  while (!tones_.empty() && tones_.front().endSample <= position_) {
    tones_.pop_front();
    phase_ = 0;
  }
  const int64_t silence =
      tones_.empty() ? INT64_MAX : std::max<int64_t>(0, tones_.front().startSample - position_);
  if (silence == 0 || !Still()) return 0;
  highPassOut_ = lowPass_ = 0;
  return silence;
}

float SpeakerSynth::NextSample() {
  const int64_t n = position_++;
  while (!tones_.empty() && tones_.front().endSample <= n) {
    tones_.pop_front();
    phase_ = 0;
  }
  double square = 0;
  double envelope = 0;
  if (!tones_.empty() && tones_.front().startSample <= n) {
    const SynthTone& tone = tones_.front();
    const double dt = static_cast<double>(tone.freqHz) / sampleRate_;
    square = BandLimitedSquare(phase_, dt);
    phase_ += dt;
    phase_ -= std::floor(phase_);
    // Measured from the sample centres, so the first and last samples are nearly silent.
    const double fromStart = static_cast<double>(n - tone.startSample) + 0.5;
    const double toEnd = static_cast<double>(tone.endSample - n) - 0.5;
    envelope = std::min({1.0, fromStart / rampSamples_, toEnd / rampSamples_});
  }
  // The cone: no DC, and the top of the spectrum rolled off. The envelope comes last so the
  // filters' memory of a tone cannot leak into the silence after it.
  highPassOut_ = Flush(highPassCoefficient_ * (highPassOut_ + square - highPassIn_));
  highPassIn_ = square;
  lowPass_ = Flush(lowPass_ + lowPassCoefficient_ * (highPassOut_ - lowPass_));
  return static_cast<float>(gain_ * Volume * envelope * lowPass_);
}
