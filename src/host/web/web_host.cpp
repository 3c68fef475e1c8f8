#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <utility>

#include "autoplay/screen.h"
#include "host/quit.h"
#include "host/script.h"
#include "host/web/game_folder.h"
#include "host/web/web_audio.h"
#include "platform/machine.h"
#include "platform/pckeys.h"

namespace {

// The longest sleep between two looks at the game folder and the anchor.
constexpr int64_t kLongestSleepNs = 100'000'000;
// How often the game folder is looked at for changes to write back.
constexpr int64_t kFolderLookNs = 1'000'000'000;
// The pause's box, as the game draws it.
constexpr const char* kPaused = " GAME PAUSED.... ";
constexpr int kPausedX = 256, kPausedY = 89, kPausedFg = 4, kPausedBg = 7;
// Flat out, the tab still gets its turn this often, to show the picture and stay responsive.
constexpr int64_t kFlatOutSliceNs = 15'000'000;

std::deque<PageEvent>& Events() {
  static std::deque<PageEvent> events;
  return events;
}

// clang-format off
// Sleeps, handing the tab its turn, until the time is up or the page wakes the program.
EM_ASYNC_JS(void, SleepUntilNews, (int ms), {
  await new Promise(resolve => {
    const timer = setTimeout(wake, ms);
    function wake() {
      clearTimeout(timer);
      Module.delvorixWake = null;
      resolve();
    }
    Module.delvorixWake = wake;
  });
});
EM_JS(void, WakeForNews, (), {
  if (Module.delvorixWake) Module.delvorixWake();
});
// clang-format on

// Writes a dump of the moment `stamp` as a script's "dump" line would, through the script's
// own player, so that the two read alike line for line.
void DumpAt(Machine& m, uint64_t stamp, const std::string& path) {
  Script script;
  ScriptCommand dump;
  dump.at = stamp;
  dump.op = ScriptOp::Dump;
  dump.path = path;
  script.commands.push_back(dump);
  script.name = "page";
  ScriptPlayer(std::move(script)).RunUntil(m, stamp);
}

}  // namespace

int64_t RealNowNs() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

void PostPageEvent(PageEvent event) {
  Events().push_back(std::move(event));
  WakeForNews();
}

WebHost::WebHost(Mode mode, CanvasPresenter& canvas, WebAudio& audio, GameFolder& folder,
                 ScriptPlayer* script, ScriptRecorder* recorder)
    : mode_(mode),
      canvas_(canvas),
      audio_(audio),
      folder_(folder),
      script_(script),
      recorder_(recorder),
      frame_(std::make_unique<CanvasPresenter::Frame>()),
      monitor_(std::make_unique<MonitorWatch>()) {}

void WebHost::Anchor(int64_t realNs, uint64_t cycle) {
  pacer_.Anchor(realNs, cycle);
  anchorMoved_ = true;
}

void WebHost::Refresh(Machine& m) {
  if (!monitor_->Changed(m.display)) return;
  RenderShown(m, *frame_);
  canvas_.Take(*frame_);
}

void WebHost::ShowLast(Machine& m) {
  Refresh(m);
  canvas_.PresentIfDue(INT64_MAX);
}

uint64_t WebHost::RunUntil(Machine& m, uint64_t until) {
  if (mode_ == Mode::FlatOut) return RunFlatOut(m, until);
  const uint64_t now = m.clock.now;
  NotePauseTaken(m, now);
  int64_t realNs = RealNowNs();
  if (!started_) {
    Anchor(realNs, now);
    started_ = true;
  } else if (pacer_.CatchUp(realNs, now)) {
    anchorMoved_ = true;
  }
  audio_.Feed(pacer_, realNs, anchorMoved_);
  anchorMoved_ = false;
  // The game syncs its own writes; this is for the rest, and a look costs more than a tick.
  if (realNs - lastFolderLookNs_ >= kFolderLookNs) {
    folder_.PersistIfChanged();
    lastFolderLookNs_ = realNs;
  }
  // The picture only changes while the game computes, that is between calls.
  Refresh(m);

  for (;;) {
    realNs = RealNowNs();
    while (!Events().empty()) {
      const PageEvent e = std::move(Events().front());
      Events().pop_front();
      // Stamped when it happened, not when the program woke to it.
      const uint64_t stamp = std::clamp(pacer_.CycleAt(e.realNs), now, until);
      if (Handle(m, e, stamp)) return stamp;
    }
    if (script_) {
      const uint64_t next = script_->NextAt();
      // Past the last command the player ends the program.
      if (next == UINT64_MAX) return script_->RunUntil(m, until);
      if (next <= until && pacer_.RealAt(std::max(next, now)) <= realNs)
        return script_->RunUntil(m, until);
    }
    canvas_.PresentIfDue(realNs);

    const int64_t targetNs = pacer_.RealAt(until);
    if (realNs >= targetNs) {
      // Slept far too long (a hidden tab's timers are slowed down): go on from here rather
      // than race to catch up.
      if (realNs - targetNs > Pacer::kStallNs) Anchor(realNs, until);
      return until;
    }
    int64_t wakeNs = std::min(targetNs, canvas_.NextDueNs());
    if (script_ && script_->NextAt() <= until)
      wakeNs = std::min(wakeNs, pacer_.RealAt(std::max(script_->NextAt(), now)));
    const int64_t waitNs = std::clamp<int64_t>(wakeNs - realNs, 0, kLongestSleepNs);
    // Whole milliseconds, rounded up: a zero timeout would only spin.
    SleepUntilNews(static_cast<int>((waitNs + 999'999) / 1'000'000));
  }
}

uint64_t WebHost::RunFlatOut(Machine& m, uint64_t until) {
  const int64_t realNs = RealNowNs();
  if (realNs - lastYieldNs_ >= kFlatOutSliceNs) {
    folder_.PersistIfChanged();
    Refresh(m);
    canvas_.PresentIfDue(realNs);
    for (; !Events().empty(); Events().pop_front()) {
      const PageEvent& e = Events().front();
      if (e.kind == PageEvent::Kind::Resize) canvas_.Resize(e.width, e.height);
      if (e.kind == PageEvent::Kind::End) Close(m, m.clock.now);
    }
    SleepUntilNews(0);
    lastYieldNs_ = RealNowNs();
  }
  return script_->RunUntil(m, until);
}

void WebHost::NotePauseTaken(Machine& m, uint64_t now) {
  if (!pauseAsked_ || m.keyboard.pauseWanted) return;
  pauseAsked_ = false;
  // The game took the wish (a level's start drops it unseen): it paused as with P at this very
  // moment, and the session says so with a P, so that it replays alike.
  if (recorder_ && ShowsText(m, kPausedX, kPausedY, kPaused, kPausedFg, kPausedBg)) {
    const Key pause = *KeyForChar('p');
    recorder_->Press(now, pause);
    recorder_->Release(now, pause);
  }
}

bool WebHost::Press(Machine& m, Key key, uint64_t stamp) {
  // Someone is at the keys again: a pause asked for while nobody was is no longer wanted.
  m.keyboard.pauseWanted = false;
  pauseAsked_ = false;
  KeyDown(m, key, stamp);
  if (recorder_) recorder_->Press(stamp, key);
  return true;
}

bool WebHost::Release(Machine& m, Key key, uint64_t stamp) {
  KeyUp(m, key.scan, stamp);
  if (recorder_) recorder_->Release(stamp, key);
  return true;
}

bool WebHost::ReleaseAll(Machine& m, uint64_t stamp) {
  const bool any = !down_.empty();
  for (const auto& [code, key] : down_) Release(m, key, stamp);
  down_.clear();
  return any;
}

void WebHost::Close(Machine& m, uint64_t stamp) {
  closed_ = true;
  closedAt_ = stamp;
  QuitProgram(m);
}

bool WebHost::Handle(Machine& m, const PageEvent& e, uint64_t stamp) {
  using Kind = PageEvent::Kind;
  switch (e.kind) {
    case Kind::Resize:
      canvas_.Resize(e.width, e.height);
      return false;
    case Kind::Dump:
      DumpAt(m, stamp, e.code);
      return true;
    case Kind::End:
      Close(m, stamp);
    case Kind::Blur:
    case Kind::Hidden: {
      // The key-ups would go to another window; without them a key would repeat forever.
      const bool any = ReleaseAll(m, stamp);
      // Nobody is at the keys: in play the game pauses as if P had been pressed, as in the
      // window (the main loop knows when it is in play). A script's keys alone say what
      // happens in it.
      if (mode_ == Mode::Play) {
        m.keyboard.pauseWanted = true;
        pauseAsked_ = true;
      }
      return any;
    }
    case Kind::Back:
      // Back before the game could pause (a box was up, or the focus only flickered).
      m.keyboard.pauseWanted = pauseAsked_ = false;
      return false;
    case Kind::KeyDown: {
      const PhysicalKey* physical = KeyByCode(e.code);
      if (!physical) return false;
      if (IsFullscreenKey(*physical, e.mods)) {
        kept_.insert(e.code);  // the page toggles fullscreen itself
        return false;
      }
      if (mode_ != Mode::Play || down_.count(e.code)) return false;
      const std::optional<Key> key = PcKeyOf(*physical, e.mods);
      if (!key) return false;
      down_[e.code] = *key;
      return Press(m, *key, stamp);
    }
    case Kind::KeyUp: {
      if (kept_.erase(e.code)) return false;
      const auto it = down_.find(e.code);
      if (it == down_.end()) return false;
      const Key key = it->second;
      down_.erase(it);
      return Release(m, key, stamp);
    }
  }
  return false;
}
