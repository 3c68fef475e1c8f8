#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "host/monitor.h"
#include "host/sdl/pacing.h"
#include "host/sdl/presenter.h"
#include "platform/host.h"
#include "platform/keyboard.h"

class AudioOut;
class ScriptPlayer;
class ScriptRecorder;

// Runs the emulated PC in real time: sleeps until the emulated target is due, meanwhile
// takes the window's events, presents the picture and feeds the audio device. Keys come from
// the real keyboard, or from a recorded session when `replay` is given.
class SdlHost final : public Host {
 public:
  SdlHost(SDL_Window* window, Presenter& presenter, AudioOut* audio, ScriptPlayer* replay,
          ScriptRecorder* recorder);
  uint64_t RunUntil(Machine& m, uint64_t until) override;
  // Closed by the window's close button or ended by a signal.
  bool closed() const { return closed_; }
  uint64_t closedAt() const { return closedAt_; }  // the emulated time of the close
  const Presenter& presenter() const { return presenter_; }
  int renders() const { return renders_; }  // times the monitor's picture had to be drawn anew

 private:
  // True when a key went to the game.
  bool Handle(Machine& m, const SDL_Event& e, uint64_t stamp);
  bool ReleaseAll(Machine& m, uint64_t stamp);
  [[noreturn]] void Close(Machine& m, uint64_t stamp);
  void Anchor(int64_t realNs, uint64_t cycle);

  SDL_Window* window_;
  Presenter& presenter_;
  AudioOut* audio_;
  ScriptPlayer* replay_;
  ScriptRecorder* recorder_;
  Pacer pacer_;
  bool started_ = false;
  bool anchorMoved_ = false;
  bool closed_ = false;
  uint64_t closedAt_ = 0;
  std::map<SDL_Scancode, Key> down_;  // keys the game was told are down
  std::set<SDL_Scancode> kept_;       // keys the window took for itself, until they come up
  std::unique_ptr<Presenter::Frame> frame_;
  std::unique_ptr<MonitorWatch> monitor_;  // 64 KB of the last shown page: not on the stack
  int renders_ = 0;
};
