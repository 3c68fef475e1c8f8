#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "host/sound/tone_placer.h"
#include "pc/speaker.h"
#include "pc/synth.h"

class Pacer;

// The speaker through WebAudio. The synthesiser's sample line is the audio context's own
// clock: whenever tones come, the samples up to their end are rendered at once and handed to
// the context to start at their exact time, so nothing runs while the speaker is silent, and
// after a quiet second and a half the context itself is suspended until the next tone.
// Browsers let a page make sound only after a key or a click, so it starts silent; until the
// page starts it, tones are passed over, as with no audio device in the window.
class WebAudio {
 public:
  void Attach(Speaker& speaker);  // takes what this speaker queues, from now on
  void Detach();
  // `contextTime` is the audio context's clock at the start, in seconds.
  void Start(int sampleRate, double contextTime);
  bool started() const { return synth_.has_value(); }
  // Hands the speaker's new entries to the synthesiser and the context. `moved` says that the
  // pacer's anchor just moved, so the sample line must follow it.
  void Feed(const Pacer& pacer, int64_t realNs, bool moved);
  // 0 (silent) to 100 (full), from the samples rendered next; kept for a later start.
  void SetVolume(int percent);
  // Play went back in time, or stands still: what was queued is let go, and of the speaker's
  // entries those that start at `from` or later are heard, at their moments.
  void DropQueued(uint64_t from);

 private:
  void Catch(int64_t upTo);  // renders the samples before `upTo` and hands them on

  Speaker* speaker_ = nullptr;
  int reader_ = -1;
  uint64_t fed_ = 0;  // the first entry of the timeline not handed to the synthesiser
  int sampleRate_ = 0;
  int volume_ = 100;
  int64_t offset_ = 0;  // the context's clock, in samples, at the synthesiser's sample 0
  std::optional<SpeakerSynth> synth_;
  std::optional<TonePlacer> placer_;
  std::vector<float> block_;
  bool suspended_ = false;
  int64_t quietSinceNs_ = 0;
};
