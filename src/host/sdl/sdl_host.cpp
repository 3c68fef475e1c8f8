#include "host/sdl/sdl_host.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "host/files/quit.h"
#include "host/sdl/audio.h"
#include "host/sdl/leak_guard.h"
#include "host/sdl/presenter.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/window_frame.h"
#include "host/sdl/window_manager.h"
#include "host/session/pacing.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/session/session.h"
#include "host/sound/tone_log.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "runtime/graphics.h"
#include "runtime/timer.h"

namespace {

// How long a note stays in the title.
constexpr int64_t NoteNs = 2'000'000'000;
// What F7 and F8 turn the volume by.
constexpr int VolumeStep = 10;
// Plain ASCII: under the C locale, SDL's X11 driver sets no title that does not convert to it.
constexpr char Dash[] = " - ";
constexpr uint64_t UnseenStartCycles = PitHz / 20;  // three retraces and more

bool IsFullscreen(SDL_Window* window) {
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

}  // namespace

SdlHost::SdlHost(SDL_Window* window, Presenter& presenter, AudioOut* audio, ScriptPlayer* replay,
                 ScriptRecorder* recorder)
    : window_(window),
      presenter_(presenter),
      audio_(audio),
      replay_(replay),
      keys_(recorder),
      run_(replay),
      latency_(LatencyLog::FromEnvironment()),
      frame_(std::make_unique<Presenter::Frame>()),
      shown_(std::make_unique<Presenter::Frame>()),
      wait_(window),
      monitor_(std::make_unique<MonitorWatch>()) {
  windowed_ = Remembered();
  UseSession(nullptr);
}

void SdlHost::UseSession(Session* session) {
  keys_.UseSession(session);
  // The help lists the assists' keys only where they work.
  overlay_.keys.rewind = overlay_.keys.save = overlay_.keys.load = session != nullptr;
  AssistsOutput& out = *this;
  assists_ = std::make_unique<Assists>(session, replay_ ? Assists::Without::Replay
                                                        : Assists::Without::Off,
                                       keys_, run_, out);
}

SdlHost::~SdlHost() {
  for (const auto& [id, pad] : pads_)
    if (pad.handle) SDL_GameControllerClose(pad.handle);
}

int SdlHost::controllers() const {
  return static_cast<int>(
      std::count_if(pads_.begin(), pads_.end(), [](const auto& p) { return p.second.handle; }));
}

uint64_t SdlHost::RunUntil(Machine& m, uint64_t until) {
  const uint64_t now = m.clock.now;
  int64_t realNs = RealNowNs();
  const bool moved = run_.Begin(realNs, now);
  if (audio_) audio_->Feed(m.speaker, run_.pacer(), realNs, moved);
  if (tones_) tones_->Take();
  if (stats_) WatchStats(m);
  helpPause_.Watch(m, overlay_.help);
  keys_.NotePauseTaken(m);
  ShowAssisted();
  if (helpPause_.EndPause(m, keys_, now)) return now;
  // The help page holds the game: the wish stays made, also after a level's start dropped it or
  // the game took it, so that play that begins under the page pauses at once.
  if (overlay_.help && !replay_) m.keyboard.pauseWanted = true;

  Refresh(m);
  // Until the game first shows a picture nobody sees time pass: its first waits (a retrace or
  // two) are not paced, nothing is presented before it, and it goes to the screen as soon as
  // it is drawn. The clock is paced from there on, as it is past UnseenStartCycles anyway.
  if (!pictureShown_) {
    const bool lit = std::any_of(frame_->begin(), frame_->end(), [](uint8_t c) { return c != 0; });
    if (lit || now >= UnseenStartCycles) {
      pictureShown_ = true;
      run_.Anchor(realNs, now);
      Present(realNs);
      // Controllers are a comfort, looked for once the picture is up: without them the
      // keyboard plays as ever.
      SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    } else {
      // Back at UnseenStartCycles at the latest, to be paced from there.
      until = std::min(until, UnseenStartCycles);
      run_.Anchor(realNs, until);
    }
  }

  // The window is looked at by the wait, which returns when an event may have come: each look
  // costs SDL a round of system calls, and play waits 18 times a second. What a look queued is
  // taken from the queue alone.
  bool looked = false;
  for (;;) {
    realNs = RealNowNs();
    if (QuitRequested()) keys_.Close(m, run_.StampAt(realNs, now, until));
    if (realNs >= noteUntilNs_) {
      Title(title_);
      noteUntilNs_ = INT64_MAX;
      overlay_.message.clear();
      ShowPicture();
    }
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      const uint64_t stamp = run_.StampAt(realNs, now, until);
      if (Handle(m, e, stamp)) return stamp;
    }
    if (assists_->rewinding()) {
      // Emulated time stands still while the pictures go back; nothing else happens.
      assists_->Step(realNs);
      presenter_.PresentIfDue(realNs);
      wait_.Wait(run_.SleepMs(realNs, now, now, presenter_.NextDueNs()), controllers() > 0);
      continue;
    }
    if (run_.ScriptDue(realNs, now, until)) return replay_->RunUntil(m, until);
    Present(realNs);
    if (run_.Reached(realNs, until)) {
      if (looked) return until;
      // Behind time, with no wait: still one look, so that the window is heard.
      SDL_PumpEvents();
      looked = true;
      continue;
    }
    looked = true;
    const int ms = run_.SleepMs(realNs, now, until, std::min(presenter_.NextDueNs(), noteUntilNs_));
    wait_.Wait(ms, controllers() > 0);
  }
}

void SdlHost::Refresh(const Machine& m) {
  // The picture only changes while the game computes, that is between calls; mostly it does
  // not change at all, which the display's own bytes tell at a fraction of drawing it.
  if (!monitor_->Changed(m.display)) return;
  RenderShown(m, *frame_);
  ShowPicture();
  ++renders_;
}

void SdlHost::Present(int64_t realNs) {
  if (!pictureShown_) return;
  const int presents = presenter_.presents();
  presenter_.PresentIfDue(realNs);
  if (!latency_) return;
  if (presenter_.presents() != presents)
    latency_->Presented(presenter_.shownPicture(), RealNowNs());
  latency_->GiveUp(realNs);
}

void SdlHost::BeginSharedFiles(Machine& m) {
  // The score file's update waits for the disk (it syncs): what the game drew just before, the
  // last initial typed, goes to the screen first rather than after it.
  Refresh(m);
  Present(RealNowNs());
}

bool SdlHost::WhileFilesBusy(Machine&) {
  // The window stays drawn and heard while another game finishes with the score file; its
  // events wait in the queue for the next look, but a close or a signal ends the wait.
  SDL_PumpEvents();
  presenter_.PresentIfDue(RealNowNs());
  SDL_Event e;
  return !QuitRequested() && SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) == 0;
}

bool SdlHost::WhileReplaying(Machine& m) {
  // The same for a replay that runs flat out: the window is still heard.
  return WhileFilesBusy(m);
}

bool SdlHost::fullscreen() const { return covering_ || IsFullscreen(window_); }

void SdlHost::ToggleFullscreen() {
  const bool full = fullscreen();
  if (!full) windowed_ = Remembered();  // the place to remember while it is fullscreen
  SDL_Rect display{};
  if (!full && !HasWindowManager(window_) &&
      SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) == 0) {
    // Nobody would hear a request for fullscreen, and SDL would draw for a size the window
    // never gets: the window covers its display itself, which the server does as asked.
    covering_ = true;
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_RaiseWindow(window_);
    presenter_.Invalidate();
    return;
  }
  if (covering_) {
    covering_ = false;
  } else {
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  // Back where it was: not every window manager (nor none at all) puts it there itself.
  if (full && windowed_.w > 0) SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
  if (full && windowed_.x) PlaceFrame(window_, *windowed_.x, *windowed_.y);
  presenter_.Invalidate();
}

void SdlHost::SetScaleMode(ScaleMode mode) { presenter_.SetScaleMode(mode); }

void SdlHost::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  if (audio_) audio_->SetVolume(volume_);
}

void SdlHost::ShowDemo() {
  overlay_.demo = true;
  title_ = std::string(WindowTitle) + Dash + "DEMO";
  Title(title_);
  ShowPicture();
}

void SdlHost::ShowPicture() { presenter_.Take(WithOverlay(overlay_, *frame_, *shown_)); }

void SdlHost::OpenHelp(Machine& m) {
  overlay_.help = true;
  ShowPicture();
  // In play the game pauses as with P, so that its time does not run; a replay's keys alone
  // say what happens in it.
  if (!replay_) m.keyboard.pauseWanted = true;
}

void SdlHost::CloseHelp(Machine& m) {
  overlay_.help = false;
  overlay_.stats.clear();
  ShowPicture();
  // Not taken: the game was not in play, and now need not pause. Taken: the pause ends too.
  HeldKeys::Back(m);
  helpPause_.Closed();
}

WindowConfig SdlHost::Remembered() const {
  WindowConfig c = windowed_;
  c.fullscreen = fullscreen();
  if (!c.fullscreen) {
    int x = 0, y = 0;
    FramePlace(window_, x, y);
    SDL_GetWindowSize(window_, &c.w, &c.h);
    c.x = x;
    c.y = y;
  }
  c.scale = presenter_.scaleMode();
  c.keys = bindings_;
  c.volume = volume_;
  return c;
}

void SdlHost::Title(const std::string& what) {
  // libX11 keeps a few bytes of its text conversion for every title that is not plain ASCII.
  const SystemLibraryAllocations converting;
  SDL_SetWindowTitle(window_, what.c_str());
}

void SdlHost::Note(const std::string& what) {
  Title(title_ + Dash + what);
  noteUntilNs_ = RealNowNs() + NoteNs;
  // Over the picture too: fullscreen, nobody sees the title.
  overlay_.message = what;
  ShowPicture();
}

void SdlHost::DropSound(const Speaker& speaker, uint64_t from) {
  if (audio_) audio_->DropQueued(speaker, from);
  if (tones_) tones_->From(from);
}

void SdlHost::ShowPast(const OverlayFrame& picture) {
  *frame_ = picture;
  overlay_.rewindLeft = assists_->ReachLeft();
  ShowPicture();
}

void SdlHost::ShowLive() {
  // The monitor's picture is drawn anew at the next look, whatever the past showed.
  monitor_ = std::make_unique<MonitorWatch>();
  presenter_.Invalidate();
  ResetSticks();
  Title(title_);
  if (overlay_.rewindLeft) {
    overlay_.rewindLeft.reset();
    overlay_.message.clear();
    noteUntilNs_ = INT64_MAX;
    ShowPicture();
  }
  ShowAssisted();
}

void SdlHost::ShowAssisted() {
  const bool assisted = assists_->assisted();
  if (assisted == assistedShown_) return;
  assistedShown_ = assisted;
  title_ = assisted ? std::string(WindowTitle) + Dash + "assisted" : std::string(WindowTitle);
  if (noteUntilNs_ == INT64_MAX) Title(title_);
}

bool SdlHost::Press(Machine& m, Source source, Key key, uint64_t stamp) {
  if (!keys_.Press(m, source, key, stamp)) return false;
  helpPause_.PlayerKey();
  // The player's key takes the game from the computer at once.
  if (overlay_.demo) {
    overlay_.demo = false;
    title_ = WindowTitle;
    if (noteUntilNs_ == INT64_MAX) Title(title_);
    ShowPicture();
  }
  return true;
}

void SdlHost::ResetSticks() {
  for (auto& [id, pad] : pads_) pad.stick = StickDirection::None;
}

bool SdlHost::Handle(Machine& m, const SDL_Event& e, uint64_t stamp) {
  switch (e.type) {
    case SDL_QUIT:
      keys_.Close(m, stamp);
    case SDL_WINDOWEVENT:
      return HandleWindow(m, e.window, stamp);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return HandleKey(m, e.key, stamp);
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      return HandleController(m, e, stamp);
    default:
      return false;
  }
}

bool SdlHost::HandleWindow(Machine& m, const SDL_WindowEvent& e, uint64_t stamp) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      keys_.Close(m, stamp);
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_RESTORED:
      presenter_.Invalidate();
      return false;
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      assists_->Away(m, RealNowNs());
      // The key-ups go to another window. A replayed session's keys alone say what happens in
      // it: no pause of its own.
      ResetSticks();
      return keys_.Away(m, !replay_, stamp);
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      HeldKeys::Back(m);
      return false;
    default:
      return false;
  }
}

bool SdlHost::HandleKey(Machine& m, const SDL_KeyboardEvent& e, uint64_t stamp) {
  SDL_Keysym sym = e.keysym;
  // A key bound to another is that key from here on, for the game, the host and a recording.
  if (sym.scancode >= 0 && sym.scancode < static_cast<int>(bound_.size()) && bound_[sym.scancode])
    sym.scancode = static_cast<SDL_Scancode>(bound_[sym.scancode]);
  const bool down = e.type == SDL_KEYDOWN;
  if (e.repeat) return false;  // the emulated keyboard makes its own repeats
  if (latency_)
    latency_->Key(down, SDL_GetScancodeName(sym.scancode), e.timestamp, RealNowNs(),
                  presenter_.latestPicture());
  const Source source{-1, sym.scancode};
  if (!down && assists_->rewinding() && WindowKeyOf(sym) == WindowKey::Rewind) {
    keys_.Up(m, source, stamp);
    assists_->Release(m, WindowKey::Rewind, RealNowNs());
    return false;
  }
  if (!down) return keys_.Up(m, source, stamp);
  // While the past goes by, the other keys wait for play; any key closes the help page, and
  // does nothing else.
  if (assists_->rewinding() || overlay_.help) {
    keys_.Keep(source);
    if (!assists_->rewinding()) CloseHelp(m);
    return false;
  }
  if (const WindowKey own = WindowKeyOf(sym); own != WindowKey::None) {
    keys_.Keep(source);
    TakeWindowKey(m, own);
    return false;
  }
  if (replay_) return false;
  const auto key = PcKeyFor(sym);
  return key && Press(m, source, *key, stamp);
}

void SdlHost::TakeWindowKey(Machine& m, WindowKey key) {
  switch (key) {
    case WindowKey::None:
      return;
    case WindowKey::Help:
      OpenHelp(m);
      return;
    case WindowKey::Stats:
      if (stats_) {
        overlay_.stats = StatsLines(stats_->stats());
        OpenHelp(m);  // and closed as the help is, by any key
      }
      return;
    case WindowKey::Rewind:
    case WindowKey::QuickSave:
    case WindowKey::QuickLoad:
      if (stats_ && key != WindowKey::QuickSave) stats_->WentBack();
      assists_->Press(m, key, RealNowNs());
      if (assists_->rewinding()) {
        ResetSticks();
        Note("rewinding");
        noteUntilNs_ = INT64_MAX;  // for as long as it lasts, with the minute's bar
        overlay_.rewindLeft = assists_->ReachLeft();
        ShowPicture();
      }
      return;
    case WindowKey::VolumeDown:
    case WindowKey::VolumeUp:
      SetVolume(volume_ + (key == WindowKey::VolumeUp ? VolumeStep : -VolumeStep));
      Note("volume: " + std::to_string(volume_) + "%");
      return;
    case WindowKey::Fullscreen:
      ToggleFullscreen();
      Note(fullscreen() ? "fullscreen" : "in a window");
      return;
    case WindowKey::Scaling: {
      const ScaleMode next = NextScaleMode(presenter_.scaleMode());
      SetScaleMode(next);
      Note(std::string("scaling: ") + ScaleModeName(next));
      return;
    }
    case WindowKey::Screenshot: {
      // Into the game folder, which is where the program runs.
      std::string why;
      if (const auto name = SaveScreenshot(m, ".", why)) {
        Note("screenshot " + *name);
      } else {
        std::fprintf(stderr, "delvorix: no screenshot: %s\n", why.c_str());
        Note("no screenshot");
      }
      return;
    }
  }
}

void SdlHost::AddController(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) return;
  Pad& pad = pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))];
  if (pad.handle) {
    SDL_GameControllerClose(c);  // told of it twice; it was open already
    return;
  }
  pad.handle = c;
}

bool SdlHost::HandleController(Machine& m, const SDL_Event& e, uint64_t stamp) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      AddController(e.cdevice.which);
      return false;
    case SDL_CONTROLLERDEVICEREMOVED: {
      // Its keys come up with it, or they would repeat forever.
      const bool any = keys_.ReleaseDevice(m, e.cdevice.which, stamp);
      if (const auto pad = pads_.find(e.cdevice.which); pad != pads_.end()) {
        if (pad->second.handle) SDL_GameControllerClose(pad->second.handle);
        pads_.erase(pad);
      }
      return any;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (overlay_.help && e.type == SDL_CONTROLLERBUTTONDOWN) {
        CloseHelp(m);
        return false;
      }
      if (replay_) return false;
      const auto key = ControllerButtonKey(e.cbutton.button);
      if (!key) return false;
      const Source source{e.cbutton.which, e.cbutton.button};
      return e.type == SDL_CONTROLLERBUTTONDOWN ? Press(m, source, *key, stamp)
                                                : keys_.Release(m, source, stamp);
    }
    case SDL_CONTROLLERAXISMOTION: {
      if (replay_) return false;
      Pad& pad = pads_[e.caxis.which];
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        pad.x = e.caxis.value;
      } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        pad.y = e.caxis.value;
      } else {
        return false;
      }
      const StickDirection next = NextStickDirection(pad.stick, pad.x, pad.y);
      if (next == pad.stick) return false;
      pad.stick = next;
      // Held like a key: down on entering a direction, up on leaving it.
      const Source source{e.caxis.which, Stick};
      bool any = keys_.Release(m, source, stamp);
      if (const auto key = StickKey(next)) any = Press(m, source, *key, stamp) || any;
      return any;
    }
    default:
      return false;
  }
}

void SdlHost::KeepStats(const std::string& path) {
  stats_ = std::make_unique<StatsKeeper>(path);
  overlay_.keys.stats = true;
}

void SdlHost::WatchStats(const Machine& m) {
  stats_->Watch(m, assists_->assisted());
  // A damaged or unwritable history is no reason to stop playing: said once, and played on.
  if (const std::string why = stats_->TakeProblem(); !why.empty())
    std::fprintf(stderr, "delvorix: the games' history: %s\n", why.c_str());
}

void SdlHost::BindKeys(const std::vector<std::pair<uint8_t, uint8_t>>& keys) {
  bindings_ = keys;
  bound_.fill(0);
  for (const auto& [from, to] : keys) bound_[from] = to;
}
