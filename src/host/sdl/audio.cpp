#include "host/sdl/audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <span>

#include "host/pacing.h"
#include "host/sdl/leak_guard.h"
#include "platform/clock.h"

namespace {

// alsa-lib prints its own errors on stderr: a machine without a sound card gets a screenful of
// them while SDL looks for a device. SDL loads the library by its soname, so it gets this same
// copy, with the handler set; the player hears of a missing device in our one line instead.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietenAlsa() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetErrorHandler = int (*)(ErrorHandler);
  static void* const library = [] {
    const SystemLibraryAllocations setUp;
    return dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  }();
  if (!library) return;
  const auto set = reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set) set(&IgnoreAlsaError);
}

}  // namespace

int64_t RealNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::unique_ptr<AudioOut> AudioOut::Open(Speaker& speaker) {
  QuietenAlsa();
  {
    const SystemLibraryAllocations setUp;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  }
  std::unique_ptr<AudioOut> out(new AudioOut(speaker, SampleRate));
  SDL_AudioSpec want{};
  want.freq = SampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = BufferSamples;
  want.callback = &AudioOut::Callback;
  want.userdata = out.get();
  // No changes allowed: SDL converts to whatever the device really takes.
  {
    const SystemLibraryAllocations setUp;
    out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  }
  if (out->device_ == 0) return nullptr;
  // Opened paused: nothing is queued yet.
  SDL_LockAudioDevice(out->device_);
  out->Rest();
  SDL_UnlockAudioDevice(out->device_);
  return out;
}

AudioOut::AudioOut(Speaker& speaker, int sampleRate)
    : speaker_(speaker),
      reader_(speaker.timeline.AddReader()),
      sampleRate_(sampleRate),
      synth_(sampleRate),
      placer_(sampleRate),
      fed_(speaker.timeline.FirstIndex()) {}

AudioOut::~AudioOut() {
  // Closing waits for the device's thread, which must not be held at the lock then.
  if (resting_) SDL_UnlockAudioDevice(device_);
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  speaker_.timeline.RemoveReader(reader_);
}

void AudioOut::Callback(void* self, Uint8* stream, int bytes) {
  // SDL holds the device lock while the callback runs.
  auto* out = static_cast<AudioOut*>(self);
  out->callbackSample_ = out->synth_.Position();
  out->callbackNs_ = RealNowNs();
  out->synth_.Render(std::span<float>(reinterpret_cast<float*>(stream), bytes / sizeof(float)));
}

int64_t AudioOut::PlayingSampleAt(int64_t realNs) const {
  if (callbackNs_ < 0) return synth_.Position();
  return callbackSample_ + ScaleFloor(realNs - callbackNs_, sampleRate_, NsPerSecond);
}

// SDL keeps waking a paused device's thread to copy silence, but each time it first takes the
// device lock: held here, the thread sleeps until the lock comes back.
void AudioOut::Rest() {
  SDL_PauseAudioDevice(device_, 1);
  SDL_LockAudioDevice(device_);
  resting_ = true;
}

// The thread goes on at once with a callback from the sample where it stopped: the estimate of
// the playing sample starts over there.
void AudioOut::Wake(int64_t realNs) {
  resting_ = false;
  callbackSample_ = synth_.Position();
  callbackNs_ = realNs;
  SDL_PauseAudioDevice(device_, 0);
  SDL_UnlockAudioDevice(device_);
}

int64_t AudioOut::rendered() {
  SDL_LockAudioDevice(device_);
  const int64_t position = synth_.Position();
  SDL_UnlockAudioDevice(device_);
  return position;
}

void AudioOut::SetVolume(int percent) {
  SDL_LockAudioDevice(device_);
  synth_.SetVolume(percent);
  SDL_UnlockAudioDevice(device_);
}

void AudioOut::DropQueued(const Speaker& speaker) {
  SDL_LockAudioDevice(device_);
  synth_.DropTones();
  placer_ = TonePlacer(sampleRate_);  // based afresh at the next feed
  fed_ = speaker.timeline.size();
  SDL_UnlockAudioDevice(device_);
  speaker_.timeline.Took(reader_, fed_);
}

void AudioOut::Feed(Speaker& speaker, const Pacer& pacer, int64_t realNs, bool moved) {
  const ToneTimeline& timeline = speaker.timeline;
  fed_ = std::clamp(fed_, timeline.FirstIndex(), timeline.size());
  SDL_LockAudioDevice(device_);
  const bool woke = resting_ && fed_ < timeline.size();
  if (woke) Wake(realNs);
  const int64_t rendered = synth_.Position();
  const uint64_t cycleNow = pacer.CycleAt(realNs);
  const int64_t wanted = PlayingSampleAt(realNs) + ScaleFloor(LatencyNs, sampleRate_, NsPerSecond);
  // Woken, the device goes on from the sample it stopped at: the line is based anew on it.
  placer_.Follow(cycleNow, wanted, rendered, moved || woke);
  for (; fed_ < timeline.size(); ++fed_) {
    const SynthTone tone = placer_.Place(timeline[fed_], rendered);
    if (tone.endSample > tone.startSample) synth_.Add(tone);
  }
  // Everything rendered, the last tone's fade included: nothing to wake for until a new one.
  if (!resting_ && synth_.AtRest()) Rest();
  SDL_UnlockAudioDevice(device_);
  speaker.timeline.Took(reader_, fed_);
}
