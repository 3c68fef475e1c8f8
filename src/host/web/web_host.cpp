#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <utility>

#include "host/quit.h"
#include "host/script.h"
#include "host/web/game_folder.h"
#include "host/web/web_audio.h"
#include "platform/machine.h"

namespace {

// Flat out, the tab still gets its turn this often, to show the picture and stay responsive.
constexpr int64_t kFlatOutSliceNs = 15'000'000;
// What F7 and F8 turn the volume by.
constexpr int kVolumeStep = 10;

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
EM_JS(void, TellPageVolume, (int percent), {
  if (Module.delvorixPage.volumeChanged) Module.delvorixPage.volumeChanged(percent);
});
EM_JS(void, TellPageDemo, (int on), {
  if (Module.delvorixPage.demoChanged) Module.delvorixPage.demoChanged(!!on);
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
      keys_(recorder),
      run_(script),
      frame_(std::make_unique<CanvasPresenter::Frame>()),
      shown_(std::make_unique<CanvasPresenter::Frame>()),
      monitor_(std::make_unique<MonitorWatch>()) {}

void WebHost::Refresh(Machine& m) {
  if (!monitor_->Changed(m.display)) return;
  RenderShown(m, *frame_);
  ShowPicture();
}

void WebHost::ShowPicture() {
  if (overlay_ == HostOverlay{}) {
    canvas_.Take(*frame_);
    return;
  }
  *shown_ = *frame_;
  DrawOverlay(overlay_, *shown_);
  canvas_.Take(*shown_);
}

void WebHost::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  audio_.SetVolume(volume_);
  TellPageVolume(volume_);
}

void WebHost::ShowDemo() {
  overlay_.demo = true;
  ShowPicture();
  TellPageDemo(1);
}

void WebHost::OpenHelp(Machine& m) {
  overlay_.help = true;
  ShowPicture();
  // In play the game pauses as with P, so that its time does not run; a script's keys alone
  // say what happens in it.
  if (mode_ == Mode::Play) m.keyboard.pauseWanted = true;
}

void WebHost::CloseHelp(Machine& m) {
  overlay_.help = false;
  ShowPicture();
  // Not taken: the game was not in play, and now need not pause. Taken: its pause box waits.
  HeldKeys::Back(m);
}

void WebHost::ShowLast(Machine& m) {
  Refresh(m);
  canvas_.PresentIfDue(INT64_MAX);
}

void WebHost::BeginSharedFiles(Machine&) { folder_.Hold(); }

void WebHost::EndSharedFiles(Machine&) { folder_.Release(); }

uint64_t WebHost::RunUntil(Machine& m, uint64_t until) {
  if (mode_ == Mode::FlatOut) return RunFlatOut(m, until);
  const uint64_t now = m.clock.now;
  keys_.NotePauseTaken(m);
  // The help page holds the game: the wish stays made, also after a level's start dropped it or
  // the game took it, so that play that begins under the page pauses at once.
  if (overlay_.help && mode_ == Mode::Play) m.keyboard.pauseWanted = true;
  int64_t realNs = RealNowNs();
  audio_.Feed(run_.pacer(), realNs, run_.Begin(realNs, now));
  // The picture only changes while the game computes, that is between calls.
  Refresh(m);

  for (;;) {
    realNs = RealNowNs();
    while (!Events().empty()) {
      const PageEvent e = std::move(Events().front());
      Events().pop_front();
      // Stamped when it happened, not when the program woke to it.
      const uint64_t stamp = run_.StampAt(e.realNs, now, until);
      if (Handle(m, e, stamp)) return stamp;
    }
    if (run_.ScriptDue(realNs, now, until)) return script_->RunUntil(m, until);
    canvas_.PresentIfDue(realNs);
    if (run_.Reached(realNs, until)) return until;
    SleepUntilNews(run_.SleepMs(realNs, now, until, canvas_.NextDueNs()));
  }
}

uint64_t WebHost::RunFlatOut(Machine& m, uint64_t until) {
  const int64_t realNs = RealNowNs();
  if (realNs - lastYieldNs_ >= kFlatOutSliceNs) {
    Refresh(m);
    canvas_.PresentIfDue(realNs);
    for (; !Events().empty(); Events().pop_front()) {
      const PageEvent& e = Events().front();
      if (e.kind == PageEvent::Kind::Resize) canvas_.Resize(e.width, e.height);
      if (e.kind == PageEvent::Kind::End) {
        if (!e.code.empty()) DumpAt(m, m.clock.now, e.code);
        keys_.Close(m, m.clock.now);
      }
    }
    SleepUntilNews(0);
    lastYieldNs_ = RealNowNs();
  }
  return script_->RunUntil(m, until);
}

bool WebHost::TakeHostKey(Machine& m, const PageEvent& e, const PhysicalKey& key) {
  switch (HostKeyOf(key, e.mods)) {
    case HostKey::Fullscreen:
      return true;  // the page toggles fullscreen itself
    case HostKey::Help:
      OpenHelp(m);
      return true;
    case HostKey::VolumeDown:
      SetVolume(volume_ - kVolumeStep);
      return true;
    case HostKey::VolumeUp:
      SetVolume(volume_ + kVolumeStep);
      return true;
    case HostKey::Scaling:     // the page has the one way of scaling
    case HostKey::Screenshot:  // the browser keeps F12 for itself
    case HostKey::None:
      break;
  }
  return false;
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
      if (!e.code.empty()) DumpAt(m, stamp, e.code);
      keys_.Close(m, stamp);
    case Kind::Blur:
    case Kind::Hidden: {
      // The key-ups go to another window. A script's keys alone say what happens in it: no
      // pause of its own.
      return keys_.Away(m, mode_ == Mode::Play, stamp);
    }
    case Kind::Back:
      HeldKeys::Back(m);
      return false;
    case Kind::KeyDown: {
      const PhysicalKey* physical = KeyByCode(e.code);
      if (!physical) return false;
      const HeldKeys::Source source{-1, physical->usbUsage};
      // Any key closes the help page, and does nothing else.
      if (overlay_.help) {
        keys_.Keep(source);
        CloseHelp(m);
        return false;
      }
      if (TakeHostKey(m, e, *physical)) {
        keys_.Keep(source);
        return false;
      }
      if (mode_ != Mode::Play) return false;
      const std::optional<Key> key = PcKeyOf(*physical, e.mods);
      if (!key || !keys_.Press(m, source, *key, stamp)) return false;
      // The player's key takes the game from the computer at once.
      if (overlay_.demo) {
        overlay_.demo = false;
        ShowPicture();
        TellPageDemo(0);
      }
      return true;
    }
    case Kind::KeyUp: {
      const PhysicalKey* physical = KeyByCode(e.code);
      return physical && keys_.Up(m, {-1, physical->usbUsage}, stamp);
    }
  }
  return false;
}
