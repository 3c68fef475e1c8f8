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
      keys_(recorder),
      run_(script),
      frame_(std::make_unique<CanvasPresenter::Frame>()),
      monitor_(std::make_unique<MonitorWatch>()) {}

void WebHost::Refresh(Machine& m) {
  if (!monitor_->Changed(m.display)) return;
  RenderShown(m, *frame_);
  canvas_.Take(*frame_);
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
      if (IsFullscreenKey(*physical, e.mods)) {
        keys_.Keep(source);  // the page toggles fullscreen itself
        return false;
      }
      if (mode_ != Mode::Play) return false;
      const std::optional<Key> key = PcKeyOf(*physical, e.mods);
      return key && keys_.Press(m, source, *key, stamp);
    }
    case Kind::KeyUp: {
      const PhysicalKey* physical = KeyByCode(e.code);
      return physical && keys_.Up(m, {-1, physical->usbUsage}, stamp);
    }
  }
  return false;
}
