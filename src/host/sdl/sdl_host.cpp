#include "host/sdl/sdl_host.h"

#include <algorithm>
#include <memory>

#include "host/quit.h"
#include "host/script.h"
#include "host/sdl/audio.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sdl_keys.h"
#include "platform/machine.h"

SdlHost::SdlHost(SDL_Window* window, Presenter& presenter, AudioOut* audio, ScriptPlayer* replay,
                 ScriptRecorder* recorder)
    : window_(window),
      presenter_(presenter),
      audio_(audio),
      replay_(replay),
      recorder_(recorder),
      frame_(std::make_unique<Presenter::Frame>()),
      monitor_(std::make_unique<MonitorWatch>()) {}

namespace {

// The longest sleep between two looks at the quit signals.
constexpr int64_t kLongestSleepNs = 100'000'000;

}  // namespace

void SdlHost::Anchor(int64_t realNs, uint64_t cycle) {
  pacer_.Anchor(realNs, cycle);
  anchorMoved_ = true;
}

uint64_t SdlHost::RunUntil(Machine& m, uint64_t until) {
  const uint64_t now = m.clock.now;
  int64_t realNs = RealNowNs();
  if (!started_) {
    Anchor(realNs, now);
    started_ = true;
  } else if (pacer_.CatchUp(realNs, now)) {
    anchorMoved_ = true;
  }
  if (audio_) audio_->Feed(m.speaker, pacer_, realNs, anchorMoved_);
  anchorMoved_ = false;

  // The picture only changes while the game computes, that is between calls; mostly it does
  // not change at all, which the display's own bytes tell at a fraction of drawing it.
  if (monitor_->Changed(m.display)) {
    RenderShown(m, *frame_);
    presenter_.Take(*frame_);
    ++renders_;
  }

  for (;;) {
    realNs = RealNowNs();
    if (QuitRequested()) Close(m, std::clamp(pacer_.CycleAt(realNs), now, until));
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      const uint64_t stamp = std::clamp(pacer_.CycleAt(realNs), now, until);
      if (Handle(m, e, stamp)) return stamp;
    }
    if (replay_) {
      const uint64_t next = replay_->NextAt();
      // Past the last command the player ends the program.
      if (next == UINT64_MAX) return replay_->RunUntil(m, until);
      if (next <= until && pacer_.RealAt(std::max(next, now)) <= realNs)
        return replay_->RunUntil(m, until);
    }
    presenter_.PresentIfDue(realNs);

    const int64_t targetNs = pacer_.RealAt(until);
    if (realNs >= targetNs) {
      // Slept far too long (suspended): go on from here rather than race to catch up.
      if (realNs - targetNs > Pacer::kStallNs) Anchor(realNs, until);
      return until;
    }
    int64_t wakeNs = std::min(targetNs, presenter_.NextDueNs());
    if (replay_ && replay_->NextAt() <= until)
      wakeNs = std::min(wakeNs, pacer_.RealAt(std::max(replay_->NextAt(), now)));
    const int64_t waitNs = std::clamp<int64_t>(wakeNs - realNs, 0, kLongestSleepNs);
    // Whole milliseconds, rounded up: a zero timeout would only spin.
    SDL_WaitEventTimeout(nullptr, static_cast<int>((waitNs + 999'999) / 1'000'000));
  }
}

bool SdlHost::ReleaseAll(Machine& m, uint64_t stamp) {
  const bool any = !down_.empty();
  for (const auto& [code, key] : down_) {
    KeyUp(m, key.scan, stamp);
    if (recorder_) recorder_->Release(stamp, key);
  }
  down_.clear();
  return any;
}

void SdlHost::Close(Machine& m, uint64_t stamp) {
  closed_ = true;
  closedAt_ = stamp;
  QuitProgram(m);
}

bool SdlHost::Handle(Machine& m, const SDL_Event& e, uint64_t stamp) {
  switch (e.type) {
    case SDL_QUIT:
      Close(m, stamp);
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Close(m, stamp);
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_RESTORED:
          presenter_.Invalidate();
          return false;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The key-ups would go to another window; without them a key would repeat forever.
          return ReleaseAll(m, stamp);
        default:
          return false;
      }
    case SDL_KEYDOWN: {
      const SDL_Keysym& sym = e.key.keysym;
      if (e.key.repeat) return false;  // the emulated keyboard makes its own repeats
      if (IsFullscreenKey(sym)) {
        kept_.insert(sym.scancode);
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        presenter_.Invalidate();
        return false;
      }
      if (replay_ || down_.count(sym.scancode)) return false;
      const auto key = PcKeyFor(sym);
      if (!key) return false;
      down_[sym.scancode] = *key;
      KeyDown(m, *key, stamp);
      if (recorder_) recorder_->Press(stamp, *key);
      return true;
    }
    case SDL_KEYUP: {
      const SDL_Scancode code = e.key.keysym.scancode;
      if (kept_.erase(code)) return false;
      const auto it = down_.find(code);
      if (it == down_.end()) return false;
      const Key key = it->second;
      down_.erase(it);
      KeyUp(m, key.scan, stamp);
      if (recorder_) recorder_->Release(stamp, key);
      return true;
    }
    default:
      return false;
  }
}
