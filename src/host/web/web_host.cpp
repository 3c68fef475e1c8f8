#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <utility>

#include "host/files/quit.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/session/script_recorder.h"
#include "host/session/session.h"
#include "host/web/asking.h"
#include "host/web/game_folder.h"
#include "host/web/web_audio.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/timer.h"

namespace {

// Flat out, the tab still gets its turn this often, to show the picture and stay responsive.
constexpr int64_t FlatOutSliceNs = 15'000'000;
// What F7 and F8 turn the volume by.
constexpr int VolumeStep = 10;
// Rewinding shows a picture a frame.
constexpr int RewindFrameMs = 16;
// How long a message stays over the picture.
constexpr int64_t MessageNs = 2'000'000'000;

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
// A save was written into the game folder: the page's Download save button offers it.
EM_JS(void, TellPageSaved, (const char* path), {
  if (Module.delvorixPage.saved) Module.delvorixPage.saved(UTF8ToString(path));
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
      monitor_(std::make_unique<MonitorWatch>()) {
  UseSession(nullptr);
}

void WebHost::UseSession(Session* session) {
  keys_.UseSession(session);
  // The help lists the keys that work on the page: F5 is the browser's (a button saves), it has
  // one way of scaling and F12 is the browser's too.
  overlay_.keys = {.scaling = false,
                   .screenshot = false,
                   .rewind = session != nullptr,
                   .save = false,
                   .load = session != nullptr};
  AssistsOutput& out = *this;
  assists_ = std::make_unique<Assists>(
      session, mode_ == Mode::Play ? Assists::Without::Off : Assists::Without::Replay, keys_, run_,
      out);
}

void WebHost::DropSound(const Speaker&, uint64_t from) { audio_.DropQueued(from); }

void WebHost::ShowPast(const OverlayFrame& picture) {
  *frame_ = picture;
  overlay_.rewindLeft = assists_->ReachLeft();
  ShowPicture();
}

void WebHost::Say(const std::string& message) {
  overlay_.message = message;
  messageUntilNs_ = RealNowNs() + MessageNs;
  ShowPicture();
}

void WebHost::ShowLive() {
  monitor_ = std::make_unique<MonitorWatch>();
  if (!overlay_.rewindLeft) return;
  overlay_.rewindLeft.reset();
  overlay_.message.clear();
  messageUntilNs_ = INT64_MAX;
  ShowPicture();
}

// The game folder is kept in the browser's storage, shared by the page's tabs: under their
// lock, a save gets the next free number there.
void WebHost::HoldFolder() { folder_.Hold(); }

void WebHost::ReleaseFolder() { folder_.Release(); }

// The page downloads it only when asked.
void WebHost::Saved(const std::string& name) {
  TellPageSaved((std::string(GameFolder::MountPath) + "/" + name).c_str());
}

void WebHost::Assist(Machine& m, int what) {
  const int64_t realNs = RealNowNs();
  switch (what) {
    case AssistRewindDown:
      assists_->Press(m, HostKey::Rewind, realNs);
      if (assists_->rewinding()) {
        Say("rewinding");
        messageUntilNs_ = INT64_MAX;  // for as long as it lasts, with the minute's bar
        overlay_.rewindLeft = assists_->ReachLeft();
        ShowPicture();
      }
      return;
    case AssistRewindUp:
      assists_->Release(m, HostKey::Rewind, realNs);
      return;
    case AssistQuickSave:
      assists_->Press(m, HostKey::QuickSave, realNs);
      return;
    case AssistQuickLoad:
      assists_->Press(m, HostKey::QuickLoad, realNs);
      return;
    default:
      return;
  }
}

void WebHost::Refresh(Machine& m) {
  if (!monitor_->Changed(m.display)) return;
  RenderShown(m, *frame_);
  ShowPicture();
}

void WebHost::ShowPicture() { canvas_.Take(WithOverlay(overlay_, *frame_, *shown_)); }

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
  // Not taken: the game was not in play, and now need not pause. Taken: the pause ends too.
  HeldKeys::Back(m);
  helpPause_.Closed();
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
  helpPause_.Watch(m, overlay_.help);
  keys_.NotePauseTaken(m);
  if (helpPause_.EndPause(m, keys_, now)) return now;
  // The help page holds the game: the wish stays made, also after a level's start dropped it or
  // the game took it, so that play that begins under the page pauses at once.
  if (overlay_.help && mode_ == Mode::Play) m.keyboard.pauseWanted = true;
  int64_t realNs = RealNowNs();
  audio_.Feed(run_.pacer(), realNs, run_.Begin(realNs, now));
  // The picture only changes while the game computes, that is between calls.
  Refresh(m);
  TellPageAsking(m.keyboard);

  for (;;) {
    realNs = RealNowNs();
    if (realNs >= messageUntilNs_) {
      overlay_.message.clear();
      messageUntilNs_ = INT64_MAX;
      ShowPicture();
    }
    while (!Events().empty()) {
      const PageEvent e = std::move(Events().front());
      Events().pop_front();
      // Stamped when it happened, not when the program woke to it.
      const uint64_t stamp = run_.StampAt(e.realNs, now, until);
      if (Handle(m, e, stamp)) return stamp;
    }
    if (assists_->rewinding()) {
      // Emulated time stands still while the pictures go back.
      assists_->Step(realNs);
      canvas_.PresentIfDue(realNs);
      SleepUntilNews(RewindFrameMs);
      continue;
    }
    if (run_.ScriptDue(realNs, now, until)) return script_->RunUntil(m, until);
    canvas_.PresentIfDue(realNs);
    if (run_.Reached(realNs, until)) return until;
    SleepUntilNews(
        run_.SleepMs(realNs, now, until, std::min(canvas_.NextDueNs(), messageUntilNs_)));
  }
}

uint64_t WebHost::RunFlatOut(Machine& m, uint64_t until) {
  const int64_t realNs = RealNowNs();
  if (realNs - lastYieldNs_ >= FlatOutSliceNs) {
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
    case HostKey::VolumeUp:
      SetVolume(volume_ + (HostKeyOf(key, e.mods) == HostKey::VolumeUp ? VolumeStep : -VolumeStep));
      Say("volume: " + std::to_string(volume_) + "%");
      return true;
    case HostKey::Stats:       // the window's: the page keeps no history
    case HostKey::Scaling:     // the page has the one way of scaling
    case HostKey::Screenshot:  // the browser keeps F12 for itself
    case HostKey::Rewind:      // the session's, below
    case HostKey::QuickSave:   // the browser keeps F5 for itself: a button saves
    case HostKey::QuickLoad:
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
    case Kind::Assist:
      Assist(m, e.width);
      return false;
    case Kind::Blur:
    case Kind::Hidden: {
      assists_->Away(m, RealNowNs());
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
      // While the past goes by, the other keys wait for play; any key closes the help page, and
      // does nothing else.
      if (assists_->rewinding() || overlay_.help) {
        keys_.Keep(source);
        if (!assists_->rewinding()) CloseHelp(m);
        return false;
      }
      if (TakeHostKey(m, e, *physical)) {
        keys_.Keep(source);
        return false;
      }
      // The window's own keys that the page has too; F5 stays the browser's (a button saves).
      const HostKey own = HostKeyOf(*physical, e.mods);
      if (own == HostKey::Rewind || own == HostKey::QuickLoad) {
        keys_.Keep(source);
        Assist(m, own == HostKey::Rewind ? AssistRewindDown : AssistQuickLoad);
        return false;
      }
      if (mode_ != Mode::Play) return false;
      const std::optional<Key> key = PcKeyOf(*physical, e.mods);
      if (!key || !keys_.Press(m, source, *key, stamp)) return false;
      helpPause_.PlayerKey();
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
      if (physical && assists_->rewinding() && HostKeyOf(*physical, e.mods) == HostKey::Rewind) {
        keys_.Up(m, {-1, physical->usbUsage}, stamp);
        assists_->Release(m, HostKey::Rewind, RealNowNs());
        return false;
      }
      return physical && keys_.Up(m, {-1, physical->usbUsage}, stamp);
    }
  }
  return false;
}
