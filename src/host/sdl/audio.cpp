#include "host/sdl/audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/sdl/leak_guard.h"
#include "host/session/pacing.h"
#include "pc/clock.h"
#include "runtime/timer.h"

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

// Drivers whose callbacks come from SDL's own thread for the device, which sleeps between
// buffers anyway.
constexpr std::string_view OwnThreadDrivers[] = {"dummy", "disk", "alsa"};

bool RunsOnItsOwnThread(const char* driver) {
  if (!driver) return false;
  return std::find(std::begin(OwnThreadDrivers), std::end(OwnThreadDrivers), driver) !=
         std::end(OwnThreadDrivers);
}

}  // namespace

std::unique_ptr<AudioOut> AudioOut::Open(Speaker& speaker, std::optional<RestBy> restBy) {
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
  out->restBy_ = restBy.value_or(RunsOnItsOwnThread(SDL_GetCurrentAudioDriver())
                                     ? RestBy::Parking
                                     : RestBy::Holding);
  // No changes allowed: SDL converts to whatever the device really takes.
  {
    const SystemLibraryAllocations setUp;
    out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  }
  if (out->device_ == 0) return nullptr;
  if (out->restBy_ == RestBy::Parking) {
    // Played at once and for good: with nothing to render the callback parks at its first call,
    // and from then on nobody but its thread takes the device lock.
    SDL_PauseAudioDevice(out->device_, 0);
  } else {
    // Opened paused: nothing is queued yet.
    SDL_LockAudioDevice(out->device_);
    out->Rest();
    SDL_UnlockAudioDevice(out->device_);
  }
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
  // Closing waits for the device's thread, which must neither sleep in the callback nor be
  // held at the lock then.
  if (restBy_ == RestBy::Parking) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      closing_ = true;
    }
    woken_.notify_all();
  } else if (resting_) {
    SDL_UnlockAudioDevice(device_);
  }
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  speaker_.timeline.RemoveReader(reader_);
}

void AudioOut::Callback(void* self, Uint8* stream, int bytes) {
  // SDL holds the device lock while the callback runs.
  auto* out = static_cast<AudioOut*>(self);
  const auto render = [&] {
    out->callbackSample_ = out->synth_.Position();
    out->callbackNs_ = RealNowNs();
    out->synth_.Render(std::span<float>(reinterpret_cast<float*>(stream), bytes / sizeof(float)));
  };
  if (out->restBy_ == RestBy::Holding) {
    render();
    return;
  }
  // Nothing to play: the thread sleeps here rather than wake every buffer to copy silence,
  // from the moment the last tone has died away rather than the next feed. The wait gives the
  // mutex back, so the window's thread is never kept from the synthesiser by a sleeping one.
  std::unique_lock<std::mutex> hold(out->lock_);
  out->parked_ = true;
  out->woken_.wait(hold, [out] { return out->closing_ || !out->synth_.AtRest(); });
  out->parked_ = false;
  render();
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

// The thread goes on with a callback from the sample where it stopped, once the feed is done
// with the synthesiser: the estimate of the playing sample starts over there.
void AudioOut::Wake(int64_t realNs) {
  callbackSample_ = synth_.Position();
  callbackNs_ = realNs;
  if (!resting_) return;
  resting_ = false;
  SDL_PauseAudioDevice(device_, 0);
  SDL_UnlockAudioDevice(device_);
}

bool AudioOut::parked() {
  if (restBy_ == RestBy::Holding) return false;
  const std::lock_guard<std::mutex> hold(lock_);
  return parked_;
}

SDL_AudioStatus AudioOut::status() {
  if (restBy_ == RestBy::Holding) return SDL_GetAudioDeviceStatus(device_);
  const Access access(*this);
  return synth_.AtRest() ? SDL_AUDIO_PAUSED : SDL_AUDIO_PLAYING;
}

AudioOut::Access::Access(AudioOut& out) : out_(out) {
  if (out_.restBy_ == RestBy::Parking)
    out_.lock_.lock();
  else
    SDL_LockAudioDevice(out_.device_);
}

AudioOut::Access::~Access() {
  if (out_.restBy_ == RestBy::Parking)
    out_.lock_.unlock();
  else
    SDL_UnlockAudioDevice(out_.device_);
}

int64_t AudioOut::rendered() {
  const Access access(*this);
  return synth_.Position();
}

void AudioOut::SetVolume(int percent) {
  const Access access(*this);
  synth_.SetVolume(percent);
}

void AudioOut::DropQueued(const Speaker& speaker, uint64_t from) {
  {
    const Access access(*this);
    synth_.DropTones();
    placer_ = TonePlacer(sampleRate_);  // based afresh at the next feed
    fed_ = FirstStartingAt(speaker.timeline, from);
  }
  speaker_.timeline.Took(reader_, fed_);
}

void AudioOut::Feed(Speaker& speaker, const Pacer& pacer, int64_t realNs, bool moved) {
  const ToneTimeline& timeline = speaker.timeline;
  fed_ = std::clamp(fed_, timeline.FirstIndex(), timeline.size());
  bool woke = false;
  {
    const Access access(*this);
    const bool atRest = restBy_ == RestBy::Holding ? resting_ : synth_.AtRest();
    woke = atRest && fed_ < timeline.size();
    if (woke) Wake(realNs);
    const int64_t rendered = synth_.Position();
    const uint64_t cycleNow = pacer.CycleAt(realNs);
    const int64_t wanted =
        PlayingSampleAt(realNs) + ScaleFloor(LatencyNs, sampleRate_, NsPerSecond);
    // Woken, the device goes on from the sample it stopped at: the line is based anew on it.
    placer_.Follow(cycleNow, wanted, rendered, moved || woke);
    for (; fed_ < timeline.size(); ++fed_) {
      const SynthTone tone = placer_.Place(timeline[fed_], rendered);
      if (tone.endSample > tone.startSample) synth_.Add(tone);
    }
    // Everything rendered, the last tone's fade included: nothing to wake for until a new one.
    if (restBy_ == RestBy::Holding && !resting_ && synth_.AtRest()) Rest();
    // Parking, the thread is woken below: from here on it counts as awake.
    if (woke) parked_ = false;
  }
  speaker.timeline.Took(reader_, fed_);
  // Once the mutex is free, the parked thread has the synthesiser again.
  if (woke && restBy_ == RestBy::Parking) woken_.notify_one();
}
