#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "autoplay/player.h"
#include "pc/host.h"

// Puts the player at the keyboard of another host: whenever the game waits, the player looks
// at the shown page and may press a key; then the other host runs time on as it would. A key
// from the other host (a real keyboard, a script's key) hands the game back for good.
class AutoplayHost : public Host {
 public:
  // `inner` may be null: emulated time then simply jumps ahead, flat out.
  AutoplayHost(Player& player, Host* inner) : player_(player), inner_(inner) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override;
  // The files are the other host's to share (the page's storage): it hears of the score file.
  void BeginSharedFiles(Machine& m) override {
    if (inner_) inner_->BeginSharedFiles(m);
  }
  void EndSharedFiles(Machine& m) override {
    if (inner_) inner_->EndSharedFiles(m);
  }
  bool WhileFilesBusy(Machine& m) override { return !inner_ || inner_->WhileFilesBusy(m); }

  bool handedBack() const { return handedBack_; }
  int keysPressed() const { return keysPressed_; }
  // Told whenever the screen the player sees turns into another scene.
  std::function<void(Scene, Machine&)> onScene;
  // Ends the program there (ProgramExit with status 4): a run that stopped making sense.
  uint64_t stopAt = UINT64_MAX;

 private:
  Player& player_;
  Host* inner_;
  bool handedBack_ = false;
  int keysPressed_ = 0;
  Scene lastScene_ = Scene::Unknown;
};

// A player and its seat at `inner`'s keyboard in one piece, for the hosts' run functions
// (`delvorix --autoplay`).
std::unique_ptr<Host> MakeAutoplay(Host& inner, PlayerOptions options = {});
