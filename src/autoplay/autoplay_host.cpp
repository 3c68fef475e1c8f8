/*
 * Each wait goes to the player first, whose key press ends the call with no time passed, and
 * otherwise to the inner host, which runs no further than the player's next look.
 */
#include "autoplay/autoplay_host.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/stop.h"

uint64_t AutoplayHost::RunUntil(Machine& m, uint64_t until) {
  if (m.clock.now >= stopAt) EndProgram(4);
  if (!handedBack_) {
    const Player::Action action = player_.Look(m, m.clock.now);
    if (player_.scene() != lastScene_) {
      lastScene_ = player_.scene();
      if (onScene) onScene(lastScene_, m);
    }
    if (action.key) {
      // Pressed and let go at once, as a quick finger does: no typematic repeats.
      KeyDown(m, *action.key, m.clock.now);
      KeyUp(m, action.key->scan, m.clock.now);
      ++keysPressed_;
      return m.clock.now;
    }
    if (action.lookAgainAt > m.clock.now) until = std::min(until, action.lookAgainAt);
  }
  if (!inner_) return until;
  // Taken after the player's own turn, so a longer buffer or a newly held key comes from the inner
  // run; a key already held before it does not count by itself.
  const size_t keysBefore = m.keyboard.buffer.size();
  const bool heldBefore = m.keyboard.held;
  const uint64_t reached = inner_->RunUntil(m, until);
  if (m.keyboard.buffer.size() > keysBefore || (m.keyboard.held && !heldBefore)) handedBack_ = true;
  return reached;
}

namespace {

struct Seat : Host {
  Seat(Host& inner, PlayerOptions options) : player(std::move(options)), host(player, &inner) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override { return host.RunUntil(m, until); }
  void BeginSharedFiles(Machine& m) override { host.BeginSharedFiles(m); }
  void EndSharedFiles(Machine& m) override { host.EndSharedFiles(m); }
  bool WhileFilesBusy(Machine& m) override { return host.WhileFilesBusy(m); }
  // Must stay declared before host, which keeps a reference to it: members are built in this order
  // and destroyed in reverse.
  Player player;
  AutoplayHost host;
};

}  // namespace

std::unique_ptr<Host> MakeAutoplay(Host& inner, PlayerOptions options) {
  return std::make_unique<Seat>(inner, std::move(options));
}
