#pragma once
#include <cstdint>
#include <deque>
#include <span>

// A tone for the synthesiser, in output samples; freqHz 0 is a silence.
struct SynthTone {
  int64_t startSample = 0;
  int64_t endSample = 0;
  int freqHz = 0;
};

// The PC speaker as a sound card hears it: a band-limited square wave, softened like a
// speaker cone, without clicks where tones start and stop.
class SpeakerSynth {
 public:
  explicit SpeakerSynth(int sampleRate);
  // Tones come in order of start and do not overlap; a tone that starts before the
  // samples already rendered starts at once.
  void Add(SynthTone tone);
  // Renders the next out.size() samples, continuing from the previous call.
  void Render(std::span<float> out);
  int64_t Position() const { return position_; }
  // Nothing sounds from here on until a new tone comes: every tone rendered, the filters still
  // (what is left of the last tone's ring is too small to be heard, and is forgotten).
  bool AtRest() const;
  // The loudness, 0 (silent) to 100 (full); only the amplitude changes, never a sample's time.
  void SetVolume(int percent);
  int volume() const { return volume_; }
  // Lets go of every tone not yet rendered: what was to sound no longer will.
  void DropTones();

 private:
  float NextSample();
  // The filters' memory is too small to be heard, and nothing feeds them.
  bool Still() const;
  // How many samples from here on are sure to be 0: no tone sounds, the filters are at rest.
  int64_t SilentAhead();

  int sampleRate_;
  int volume_ = 100;
  double gain_ = 1;
  int64_t position_ = 0;
  std::deque<SynthTone> tones_;
  double phase_ = 0;  // of the current tone, in periods
  double rampSamples_;
  double lowPassCoefficient_;
  double highPassCoefficient_;
  double lowPass_ = 0;
  double highPassIn_ = 0, highPassOut_ = 0;
};
