#pragma once
#include <SDL.h>

#include <compare>
#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/picture/monitor.h"
#include "host/files/stats.h"
#include "host/picture/overlay.h"
#include "host/sdl/controller.h"
#include "host/sdl/event_wait.h"
#include "host/sdl/latency.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/window_config.h"
#include "host/session/assists.h"
#include "host/session/held_keys.h"
#include "host/session/help_pause.h"
#include "host/session/pacing.h"
#include "pc/host.h"
#include "pc/keyboard.h"

// The window's title; a note from the window (the scaling chosen, a screenshot) follows it for
// a moment.
inline constexpr char WindowTitle[] = "DELVORIX";

class AudioOut;
class ScriptPlayer;
class ScriptRecorder;
class ToneLog;
class Session;

// Runs the emulated PC in real time: sleeps until the emulated target is due, meanwhile
// takes the window's events, presents the picture and feeds the audio device. Keys come from
// the real keyboard and game controllers, or from a recorded session when `replay` is given.
// The window's own keys (WindowKeyOf) never reach the game.
class SdlHost final : public Host, private AssistsOutput {
 public:
  SdlHost(SDL_Window* window, Presenter& presenter, AudioOut* audio, ScriptPlayer* replay,
          ScriptRecorder* recorder);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  uint64_t RunUntil(Machine& m, uint64_t until) override;
  void BeginSharedFiles(Machine& m) override;
  bool WhileFilesBusy(Machine& m) override;
  bool WhileReplaying(Machine& m) override;
  // Closed by the window's close button or ended by a signal.
  bool closed() const { return keys_.closed(); }
  uint64_t closedAt() const { return keys_.closedAt(); }  // the emulated time of the close
  const Presenter& presenter() const { return presenter_; }
  int renders() const { return renders_; }  // times the monitor's picture had to be drawn anew
  int controllers() const;                  // game controllers open

  // The session this host plays live in: F2 held rewinds, F5 saves and F9 loads, and every key
  // goes into its timeline, which keeps the recording (the recorder is then not used).
  void UseSession(Session* session);
  // The session starts from this save: the window says so once play goes on from it.
  void Loading(const std::string& name) { assists_->Loading(name); }
  void ToggleFullscreen();  // what Alt+Enter and F11 do
  bool fullscreen() const;
  void SetScaleMode(ScaleMode mode);
  // The sound's level, 0..100, as F7 and F8 turn it.
  void SetVolume(int percent);
  int volume() const { return volume_; }
  // The computer plays until the player presses a key: the title and the overlay say so.
  void ShowDemo();
  const HostOverlay& overlay() const { return overlay_; }
  // What to remember of the window: where it is out of fullscreen, and how it shows.
  WindowConfig Remembered() const;
  // Keys that act as others, from window.conf: every key the window takes goes through them.
  void BindKeys(const std::vector<std::pair<uint8_t, uint8_t>>& keys);
  // Keeps the games' history in `path`, which F3 shows.
  void KeepStats(const std::string& path);
  // Writes it if there is anything new; false with `why` when it could not.
  bool SaveStats(std::string* why) { return !stats_ || stats_->Save(why); }
  // Writes the speaker's entries to `tones` as they come (none: not asked for).
  void LogTones(ToneLog* tones) { tones_ = tones; }

 private:
  // A key of the keyboard by its scancode, a button of a controller (its joystick instance) by
  // number, or the controller's stick.
  using Source = HeldKeys::Source;
  static constexpr int Stick = SDL_CONTROLLER_BUTTON_MAX;
  struct Pad {
    SDL_GameController* handle = nullptr;  // none for events of a controller never opened
    int x = 0, y = 0;                      // the left stick
    StickDirection stick = StickDirection::None;
  };

  // True when a key went to the game.
  bool Handle(Machine& m, const SDL_Event& e, uint64_t stamp);
  bool HandleWindow(Machine& m, const SDL_WindowEvent& e, uint64_t stamp);
  bool HandleKey(Machine& m, const SDL_KeyboardEvent& e, uint64_t stamp);
  bool HandleController(Machine& m, const SDL_Event& e, uint64_t stamp);
  void TakeWindowKey(Machine& m, WindowKey key);
  void WatchStats(const Machine& m);
  void OpenHelp(Machine& m);
  void CloseHelp(Machine& m);
  // The game's picture with the overlay over it, to the presenter.
  void ShowPicture();
  void Refresh(const Machine& m);       // takes the monitor's picture when it changed
  void Present(int64_t realNs);         // presents when due, and tells the latency trace
  void Title(const std::string& what);  // the window's title now
  bool Press(Machine& m, Source source, Key key, uint64_t stamp);
  void ResetSticks();
  void AddController(int deviceIndex);
  void Note(const std::string& what);  // shown in the title for a moment
  void ShowAssisted();
  // What the window does for the assists.
  void DropSound(const Speaker& speaker, uint64_t from) override;
  void Say(const std::string& message) override { Note(message); }
  void ShowPast(const OverlayFrame& picture) override;
  void ShowLive() override;
  int64_t NowNs() const override { return RealNowNs(); }

  SDL_Window* window_;
  Presenter& presenter_;
  AudioOut* audio_;
  ToneLog* tones_ = nullptr;
  ScriptPlayer* replay_;
  HeldKeys keys_;
  HelpPause helpPause_;
  PacedRun run_;
  std::unique_ptr<Assists> assists_;
  std::vector<std::pair<uint8_t, uint8_t>> bindings_;  // as window.conf has them
  std::array<uint8_t, 256> bound_{};                    // by usage: what the key acts as; 0 itself
  std::unique_ptr<StatsKeeper> stats_;  // none: no history kept (a replay, a demo, a test)
  bool assistedShown_ = false;
  std::map<SDL_JoystickID, Pad> pads_;
  WindowConfig windowed_;  // the window's place before it went fullscreen
  // Fullscreen by covering the display itself, where no window manager would make it so.
  bool covering_ = false;
  int64_t noteUntilNs_ = INT64_MAX;  // when the title goes back to the name alone
  std::unique_ptr<LatencyLog> latency_;
  std::unique_ptr<Presenter::Frame> frame_;  // the game's picture
  std::unique_ptr<Presenter::Frame> shown_;  // and the overlay over it
  HostOverlay overlay_;
  std::string title_ = WindowTitle;  // the title when no note is in it
  int volume_ = 100;
  EventWait wait_;
  std::unique_ptr<MonitorWatch> monitor_;  // 64 KB of the last shown page: not on the stack
  int renders_ = 0;
  bool pictureShown_ = false;  // the game has shown something other than a black screen
};
