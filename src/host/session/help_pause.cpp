#include "host/session/help_pause.h"

#include "host/session/held_keys.h"
#include "pc/machine.h"

namespace {

// Where the host's own key comes from: no device of the player's.
constexpr HeldKeys::Source HelpSource{-2, 0};
constexpr Key Space{' ', 57};

}  // namespace

void HelpPause::Watch(const Machine& m, bool helpOpen) {
  if (helpOpen && m.keyboard.pauseTakenAt) paused_ = true;
}

void HelpPause::Closed() {
  ending_ = paused_;
  paused_ = false;
}

bool HelpPause::EndPause(Machine& m, HeldKeys& keys, uint64_t now) {
  // Once the box is up and waits: a key before that would be flushed with the box's opening.
  if (!ending_ || !m.keyboard.waitingForKey) return false;
  ending_ = false;
  keys.Press(m, HelpSource, Space, now);
  keys.Release(m, HelpSource, now);
  return true;
}
