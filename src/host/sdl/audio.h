#pragma once
#include <SDL.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "host/tone_placer.h"
#include "platform/speaker.h"
#include "platform/synth.h"

class Pacer;

// The audio device and the synthesiser its callback renders from. While nothing sounds the
// device rests: paused, and its thread held at the device lock, so that it does not wake every
// buffer to copy silence. The next tone wakes it, still a latency ahead of the tone's start.
class AudioOut {
 public:
  static constexpr int SampleRate = 48000;
  static constexpr int BufferSamples = 512;
  static constexpr int64_t LatencyNs = 20'000'000;  // room for the callback to come round

  // Starts SDL's audio and opens the device, which from now on takes what `speaker` queues.
  // Null when there is no audio device; the game then runs silently with the same timing.
  // The sound libraries say nothing on the terminal either way.
  static std::unique_ptr<AudioOut> Open(Speaker& speaker);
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

  // Paused while resting (by SDL, or its thread asleep in the callback), playing otherwise.
  SDL_AudioStatus status();
  int64_t rendered();  // samples the callback rendered
  // The device's thread sleeps in the callback, the last tone ended, until a new one comes.
  bool parked();
  int64_t lastToneEnd() const { return placer_.LastEnd(); }  // on the same sample line

 private:
  AudioOut(Speaker& speaker, int sampleRate);
  static void Callback(void* self, Uint8* stream, int bytes);
  int64_t PlayingSampleAt(int64_t realNs) const;  // under the device lock
  // Under the device lock. Resting holds one more level of it, which waking gives back.
  void Rest();
  void Wake(int64_t realNs);
  // The device's thread, in the callback: sleeps until Unpark.
  void Park();
  void Unpark();
  // The window's thread at what the callback uses: under the device lock, or with the
  // device's thread asleep in the callback (and holding that lock all the while).
  class Access {
   public:
    explicit Access(AudioOut& out);
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    bool parked() const { return parked_; }

   private:
    AudioOut& out_;
    bool parked_ = false;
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
  bool resting_ = false;
  // Whether the callback runs on SDL's own thread for the device, which may sleep in it (a
  // driver's own thread, as PipeWire's, must not be held up).
  bool mayPark_ = false;
  std::mutex parking_;
  std::condition_variable unparked_;
  bool parked_ = false;   // under parking_
  bool closing_ = false;  // under parking_
  int entering_ = 0;      // under parking_: the window's thread waits for the device lock
};
