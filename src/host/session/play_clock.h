#pragma once
#include <cstdint>
#include <vector>

// Play time: emulated time with every wait for a key (the pause box, a prompt, the help page
// over the paused game, a pause while the window was away) counted as one moment. A rewind
// reaches back a minute of it, and the pictures going back pass over a pause at once.
class PlayClock {
 public:
  // The program waited for a key from `from` to `to`.
  void Waited(uint64_t from, uint64_t to);
  // The timeline ends at `at`: what it says of later moments goes.
  void Cut(uint64_t at);
  void Clear();
  // Nothing before `before` is asked of any more.
  void Forget(uint64_t before);

  // The play time of emulated moment `at`.
  uint64_t PlayAt(uint64_t at) const;
  // The earliest emulated moment of play time `play`: a wait is entered at its start.
  uint64_t MomentAt(uint64_t play) const;
  // The emulated moment `back` of play before `from` (the start, at most).
  uint64_t Back(uint64_t from, uint64_t back) const;

 private:
  struct Span {
    uint64_t from = 0, to = 0;
  };
  std::vector<Span> waits_;  // in order, apart
  uint64_t forgotten_ = 0;   // the waits forgotten, all before waits_
};
