#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/quit.h"
#include "host/hosts.h"
#include "host/picture/icon.h"
#include "host/picture/layout.h"
#include "host/sdl/audio.h"
#include "host/sdl/leak_guard.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/window_config.h"
#include "host/session/real_start.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/session/script_recorder.h"
#include "host/session/session.h"
#include "host/sound/tone_log.h"
#include "pc/machine.h"
#include "pc/stop.h"

namespace {

// SDL falls back to these when there is no display: they draw into memory that nobody sees.
constexpr const char* DriversShowingNothing[] = {"offscreen", "dummy"};

bool Blind(const std::string& driver) {
  bool blind = false;
  for (const char* name : DriversShowingNothing) blind |= driver == name;
  return blind;
}

bool DisplayNamed() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// A display was named and no driver asked for, yet SDL runs one that shows nothing.
bool FellBackUnasked() {
  return DisplayNamed() && !std::getenv("SDL_VIDEODRIVER") && Blind(SDL_GetCurrentVideoDriver());
}

// Two things that SDL's start would do for text input, which the game never takes (it reads
// keys), and which cost more than the rest of the start together: Xlib reading the locale's
// whole Compose table, and, where no session bus is named, D-Bus starting one of its own (an
// input method would be reached through it). A player's own settings are left as they are.
void LeaveOutWhatTheGameNeverUses() {
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// Without XDG_RUNTIME_DIR no Wayland compositor can be reached by its name, and libwayland says so
// on stderr when SDL tries: SDL is asked for its other drivers, so that the program's own
// message about the display comes alone.
void PassOverUnreachableWayland() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((runtime && runtime[0] == '/') || (wayland && wayland[0] == '/') ||
      std::getenv("SDL_VIDEODRIVER"))
    return;
  std::string others;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i);
    if (name != "wayland") others += (others.empty() ? "" : ",") + name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, others.c_str());
}

// SDL itself, up for as long as the window runs.
class SdlLibrary {
 public:
  SdlLibrary() {
    const SystemLibraryAllocations setUp;
    LeaveOutWhatTheGameNeverUses();
    // SDL falls back to a driver that shows nothing by itself when it fails to reach the display
    // named; on a busy X server that can be a moment's failure, so it gets two more tries.
    for (int tries = 3;; SDL_Delay(100)) {
      // Set each time: SDL_Quit forgets them.
      SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
      // Ctrl+C and SIGTERM are the program's own (QuitSignals), the same with or without SDL.
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      PassOverUnreachableWayland();
      ok_ = SDL_Init(SDL_INIT_VIDEO) == 0;
      if (--tries == 0 || !ok_ || !FellBackUnasked()) break;
      SDL_Quit();
    }
    // X11 takes the changed parts of the window's surface as they are; by default SDL would
    // hand the whole surface to a renderer for every change.
    if (ok_ && std::string(SDL_GetCurrentVideoDriver()) == "x11")
      SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // The controllers are looked for once the first picture is up (SdlHost).
  }
  ~SdlLibrary() { SDL_Quit(); }
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

void Complain(const std::string& message) {
  std::fprintf(stderr, "delvorix: %s\n", message.c_str());
}

// Why the window cannot be seen, or "" when it can.
std::string WhyNothingShows(bool initialised) {
  const std::string driver = initialised ? SDL_GetCurrentVideoDriver() : "";
  if (initialised && !Blind(driver)) return {};
  const bool display = DisplayNamed();
  if (!initialised && display) return std::string("cannot open a window: ") + SDL_GetError();
  // SDL falls back to a blind driver by itself when the display named cannot be reached.
  const std::string why =
      !display ? std::string("DISPLAY and WAYLAND_DISPLAY are unset")
      : std::getenv("SDL_VIDEODRIVER")
          ? "the video driver \"" + driver + "\" shows nothing"
          : std::string("the one named by DISPLAY or WAYLAND_DISPLAY cannot be reached");
  return "the window needs a display, and " + why +
         "; delvorix --headless SCRIPT plays a session script without one";
}

std::string Where(const std::string& path, const ScriptError& e) {
  return e.line > 0 ? path + ":" + std::to_string(e.line) + ": " + e.message
                    : path + ": " + e.message;
}

// Where it was last time, on a display that is still there; as large as it was, if that still
// fits.
SdlPtr<SDL_Window> OpenWindow(int& refreshHz, const WindowConfig& last) {
  std::vector<ScreenArea> screens;
  for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(d, &r) != 0) r = {};
    screens.push_back({r.x, r.y, r.w, r.h});
  }
  const WindowPlace place = PlaceOnScreens(last, screens);
  const int display = place.screen;
  const int x = place.x.value_or(SDL_WINDOWPOS_CENTERED);
  const int y = place.y.value_or(SDL_WINDOWPOS_CENTERED);
  SDL_Rect usable{0, 0, 640, 480};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {0, 0, 640, 480};
  SDL_DisplayMode mode{};
  refreshHz = SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                  ? mode.refresh_rate
                  : 60;
  // Leave room for the title bar, which the usable bounds do not count.
  WindowSize size = DefaultWindowSize(usable.w, usable.h - 48);
  if (last.w > 0 && last.h > 0) size = {std::min(last.w, usable.w), std::min(last.h, usable.h)};
  const SystemLibraryAllocations setUp;
  return SdlPtr<SDL_Window>(SDL_CreateWindow(WindowTitle, x, y, size.w, size.h,
                                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
}

// The window manager shows it in the title bar and the task list (_NET_WM_ICON on X11).
void SetIcon(SDL_Window* window, const IconImage& icon) {
  if (icon.size <= 0) return;
  const SdlPtr<SDL_Surface> surface(
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()), icon.size,
                                         icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_RGBA32));
  if (surface) SDL_SetWindowIcon(window, surface.get());
}

}  // namespace

int RunWindow(const WindowOptions& options, const GameMain& game) {
  // Before SDL and outliving it, so that a signal during its set-up still ends cleanly.
  const QuitSignals quitSignals;
  std::unique_ptr<ScriptReader> replay;
  if (!options.replayPath.empty()) {
    try {
      replay = std::make_unique<ScriptReader>(options.replayPath);
    } catch (const ScriptError& e) {
      Complain(Where(options.replayPath, e));
      return 2;
    } catch (const ProgramExit& e) {
      return e.status;  // a quit while the replay's start was awaited
    }
  }

  SdlLibrary sdl;
  if (const std::string why = WhyNothingShows(sdl.ok()); !why.empty()) {
    Complain(why);
    return 1;
  }
  std::optional<SavedSession> load;
  if (!options.loadPath.empty()) {
    try {
      load = LoadSavedSession(options.loadPath);
    } catch (const ScriptError& e) {
      Complain(Where(options.loadPath, e));
      return 2;
    }
  }
  // Rewinding, saving and loading need the session's timeline of every key; a replay's keys
  // and the autoplayer's are not the player's.
  const bool useSession = options.program && (options.assists || load) && !replay && !options.wrap;

  auto m = std::make_unique<Machine>();
  m->pictureFolder = options.pictureFolder;
  const std::unique_ptr<ToneLog> tones = ToneLog::FromEnvironment(m->speaker);
  SetRealStart(m->clock);
  if (replay) ApplyStart(replay->start(), *m);

  std::optional<ScriptRecorder> recorder;
  if (!options.recordPath.empty() && !useSession) {
    try {
      recorder.emplace(options.recordPath, *m);
    } catch (const ScriptError& e) {
      Complain(e.message);  // it names the file
      return 2;
    }
  }

  const WindowConfig last =
      options.configPath.empty() ? WindowConfig{} : LoadWindowConfig(options.configPath);

  int status = 0;
  bool recordingFailed = false;
  std::optional<ScriptPlayer> player;
  try {
    if (replay) {
      // Someone else's session: it writes nothing unless the user gives it a folder of its own.
      player.emplace(std::move(replay),
                     options.replayOutputs.empty()
                         ? ScriptOutputs::Ignored()
                         : ScriptOutputs::Folder(options.replayOutputs + "/", false));
    }
    int refreshHz = 60;
    const SdlPtr<SDL_Window> window = OpenWindow(refreshHz, last);
    if (!window) StopWithError(std::string("cannot open a window: ") + SDL_GetError());
    if (options.icon) SetIcon(window.get(), options.icon());
    Presenter presenter(window.get(), refreshHz);
    // What the speaker played is let go once it has ended and the device has it.
    m->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
    const std::unique_ptr<AudioOut> audio = AudioOut::Open(m->speaker);
    // No sound is no reason not to play.
    if (!audio) Complain("no sound device; playing on without sound");
    SdlHost host(window.get(), presenter, audio.get(), player ? &*player : nullptr,
                 recorder ? &*recorder : nullptr);
    host.SetScaleMode(options.scale.value_or(last.scale.value_or(ScaleMode::Sharp)));
    host.SetVolume(options.volume.value_or(last.volume.value_or(100)));
    host.BindKeys(last.keys);
    if (options.demo) host.ShowDemo();
    // The player's own games, beside the top ten in the game folder where the program runs.
    if (options.program && !replay && !options.demo && !options.wrap)
      host.KeepStats(std::string(StatsFileName));
    host.LogTones(tones.get());
    if (options.fullscreen || last.fullscreen) host.ToggleFullscreen();
    m->host = &host;
    const std::unique_ptr<Host> outer = options.wrap ? options.wrap(host) : nullptr;
    if (outer) m->host = outer.get();
    std::unique_ptr<Session> session;
    if (useSession) {
      Session::Options sessionOptions = Session::DefaultOptions();
      sessionOptions.recordPath = options.recordPath;
      try {
        session = std::make_unique<Session>(*m, *options.program, host, sessionOptions);
      } catch (const ScriptError& e) {
        Complain(Where(options.recordPath, e));
        return 2;
      }
      if (options.assists) host.UseSession(session.get());
      if (load) {
        session->StartFrom(std::move(*load));
        host.Loading(options.loadPath);
      }
      m->host = session.get();
    }
    // A replay must end where this session did: at the close, or just after the moment the
    // program ended by itself, so that it still finishes what it did at that moment.
    const auto atTheEnd = [&] {
      m->host = nullptr;
      const uint64_t end = host.closed() ? host.closedAt() : m->clock.now + 1;
      if (recorder) {
        recorder->End(end);
        if (!recorder->error().empty()) {
          Complain(recorder->error());
          recordingFailed = true;
        }
      }
      if (session) {
        session->RecordEnd(end);
        if (!session->RecordError().empty()) {
          Complain(session->RecordError());
          recordingFailed = true;
        }
      }
      std::string why;
      if (!host.SaveStats(&why)) Complain("cannot keep the games' history: " + why);
      if (!options.configPath.empty() &&
          !SaveWindowConfig(options.configPath, host.Remembered(), &why))
        Complain("cannot remember the window: " + why);
    };
    try {
      if (session)
        session->Run();
      else
        game(*m);
    } catch (...) {
      atTheEnd();
      throw;
    }
    atTheEnd();
  } catch (const ProgramExit& end) {
    if (!end.message.empty()) Complain(end.message);
    status = end.status;
  } catch (const ScriptError& e) {
    Complain(Where(options.replayPath, e));
    status = 2;
  }
  // A session that was not recorded whole is a failed run, however the game ended.
  if (recordingFailed && status == 0) status = 1;
  return status;
}
