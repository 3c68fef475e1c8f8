#pragma once
#include <cstdint>

class HeldKeys;
struct Machine;

// The help page holds the game as P does: in play the game pauses under it. Closed, the page
// gives that pause back: at the game's wait for a key in its pause box, the host presses one of
// its own (recorded as any key is), so that one key closes the page and play goes on as before.
class HelpPause {
 public:
  // At the start of each of the host's waits, before the host notes the pause taken.
  void Watch(const Machine& m, bool helpOpen);
  // The page closed.
  void Closed();
  // A key of the player's reached the game: it ends the pause itself.
  void PlayerKey() { ending_ = false; }
  // True when the game was given the key that ends its pause, at `now`.
  bool EndPause(Machine& m, HeldKeys& keys, uint64_t now);

 private:
  bool paused_ = false;  // the game took the page's wish to pause
  bool ending_ = false;  // and the page has closed since
};
