#pragma once
#include <SDL.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "host/sound/tone_placer.h"
#include "pc/speaker.h"
#include "pc/synth.h"

class Pacer;

// The audio device and the synthesiser its callback renders from. While nothing sounds the
// device rests, so that its thread does not wake every buffer to copy silence; the next tone
// wakes it, still a latency ahead of the tone's start. It rests one of two ways, chosen when it
// opens and never mixed, so that neither thread can ever wait for the other while that one
// waits too:
// - Parking, where the callback runs on SDL's own thread for the device: the callback sleeps on
//   a condition variable of the synthesiser's own mutex, which the sleep gives back. SDL holds
//   its device lock for the thread meanwhile, so the window's thread never takes that lock (nor
//   pauses the device, which takes it): it reaches the synthesiser through the mutex alone.
// - Holding, where the callback comes from a driver's own thread (PipeWire's), which must not be
//   held up in it: the device paused and its lock held by the window's thread, which reaches the
//   synthesiser under that lock; the callback waits for nothing but SDL's lock.
class AudioOut {
 public:
  enum class RestBy : uint8_t { Parking, Holding };

  static constexpr int SampleRate = 48000;
  static constexpr int BufferSamples = 512;
  static constexpr int64_t LatencyNs = 20'000'000;  // room for the callback to come round

  // Starts SDL's audio and opens the device, which from now on takes what `speaker` queues.
  // Null when there is no audio device; the game then runs silently with the same timing.
  // The sound libraries say nothing on the terminal either way.
  // `restBy`, for tests: rest this way, whatever the driver; none: as the driver allows.
  static std::unique_ptr<AudioOut> Open(Speaker& speaker,
                                        std::optional<RestBy> restBy = std::nullopt);
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  // Hands the speaker's new entries to the synthesiser. `realNs` is now; `moved` says that the
  // pacer's anchor just moved, so the sample line must follow it.
  // The speaker is the one given to Open().
  void Feed(Speaker& speaker, const Pacer& pacer, int64_t realNs, bool moved);
  // 0 (silent) to 100 (full), from the next sample the device takes on.
  void SetVolume(int percent);
  // Play went back in time, or stands still: everything the device holds is let go, and of the
  // speaker's entries those that start at `from` or later are heard, at their moments.
  void DropQueued(const Speaker& speaker, uint64_t from);

  // Paused while resting, playing otherwise. Parking, it rests from the moment everything is
  // rendered: its thread sleeps from its next callback on.
  SDL_AudioStatus status();
  int64_t rendered();  // samples the callback rendered
  // The device's thread sleeps in the callback, the last tone ended, until a new one comes.
  bool parked();
  RestBy restBy() const { return restBy_; }
  int64_t lastToneEnd() const { return placer_.LastEnd(); }  // on the same sample line

 private:
  AudioOut(Speaker& speaker, int sampleRate);
  static void Callback(void* self, Uint8* stream, int bytes);
  int64_t PlayingSampleAt(int64_t realNs) const;  // with Access
  // Holding, under the device lock: resting keeps one more level of it, which waking gives
  // back. Parking, waking only starts the estimate of the playing sample afresh.
  void Rest();
  void Wake(int64_t realNs);
  // What the callback and the window's thread share, taken the one way the device rests by:
  // the synthesiser's mutex (parking) or SDL's device lock (holding).
  class Access {
   public:
    explicit Access(AudioOut& out);
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

   private:
    AudioOut& out_;
  };

  SDL_AudioDeviceID device_ = 0;
  Speaker& speaker_;
  int reader_;  // on the speaker's timeline
  int sampleRate_;
  SpeakerSynth synth_;
  TonePlacer placer_;
  uint64_t fed_;  // the first entry of the timeline not handed to the synthesiser
  // Where the last callback started and when, for a smooth estimate of the playing sample.
  int64_t callbackSample_ = 0;
  int64_t callbackNs_ = -1;
  bool resting_ = false;  // holding: paused, the device lock held
  RestBy restBy_ = RestBy::Holding;
  // Parking: the synthesiser's mutex, which the callback holds while it renders and gives back
  // while it sleeps.
  std::mutex lock_;
  std::condition_variable woken_;
  bool parked_ = false;   // under lock_
  bool closing_ = false;  // under lock_
};
