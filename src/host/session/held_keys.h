#pragma once
#include <compare>
#include <cstdint>
#include <map>
#include <set>

#include "pc/keyboard.h"

struct Machine;
class ScriptRecorder;
class Session;

// What every host does with the keys it hands the game. A key goes down once and comes up
// once, and the session being recorded gets each as it goes to the game; when nobody is at the
// keys any more (the focus went) they all come up, or they would repeat forever, and in play
// the game is wished to pause; the P that the game takes that wish as goes into the recording.
// Also the end a host's close takes.
class HeldKeys {
 public:
  // Where a key comes from: a device (-1 the keyboard) and an input of it (a USB usage, a
  // button, a stick).
  struct Source {
    int device = -1;
    int input = 0;
    auto operator<=>(const Source&) const = default;
  };

  explicit HeldKeys(ScriptRecorder* recorder) : recorder_(recorder) {}
  // The keys go into the session's timeline (which keeps the recording) instead.
  void UseSession(Session* session) { session_ = session; }

  // Each true when the game was told something: Press false when the source is down already,
  // Release when it was not.
  bool Press(Machine& m, Source source, Key key, uint64_t stamp);
  bool Release(Machine& m, Source source, uint64_t stamp);
  bool ReleaseDevice(Machine& m, int device, uint64_t stamp);
  bool ReleaseAll(Machine& m, uint64_t stamp);

  // A key the host took for itself: it never reaches the game, nor does its coming up.
  void Keep(Source source) { kept_.insert(source); }
  // A key came up: true when the game heard of it (it was not one of the host's own).
  bool Up(Machine& m, Source source, uint64_t stamp);

  // The focus went: every key comes up; with `wishPause` (the keys are the player's, not a
  // session's) play pauses as with P. True when a key came up.
  bool Away(Machine& m, bool wishPause, uint64_t stamp);
  // The focus came back before the game could pause (a box was up, or it only flickered).
  static void Back(Machine& m);
  // Once the game has taken the wish, the recording gets the P it became, at that moment.
  void NotePauseTaken(Machine& m);

  // The window's close button, the page's end: the program quits at `stamp`.
  [[noreturn]] void Close(Machine& m, uint64_t stamp);
  bool closed() const { return closed_; }
  uint64_t closedAt() const { return closedAt_; }

 private:
  void Recorded(uint64_t at, Key key, bool down);

  ScriptRecorder* recorder_;
  Session* session_ = nullptr;
  std::map<Source, Key> down_;  // keys the game was told are down
  std::set<Source> kept_;       // keys the host took for itself, until they come up
  bool closed_ = false;
  uint64_t closedAt_ = 0;
};
