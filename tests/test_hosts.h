#pragma once
// A host for the rules' tests: it runs the machine flat out, presses keys at their stamps and
// notes every wait the program makes, so a test can look at screens that are gone again once
// the call returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "pc/clock.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/stop.h"
#include "runtime/keys.h"

// Stamps count in cycles, the tests in ticks.
constexpr uint64_t Ticks(uint64_t n) { return n * CyclesPerTick; }

// A key pressed and released at emulated cycle `at`.
struct StampedKey {
  uint64_t at;
  Key key;
};

// One wait of the program: the cycles it spanned and what `look` saw in it.
template <class Picture>
struct Wait {
  uint64_t from = 0, to = 0;
  Picture picture{};
};

// Delivers `keys` in order at their stamps and notes every wait, with a picture when `look` is
// set (WatchHost<> keeps none). A wait past `limit` with no key due ends the program, so a key
// wait nobody answers stops the test instead of hanging it.
template <class Picture = bool>
class WatchHost : public Host {
 public:
  std::vector<StampedKey> keys;
  uint64_t limit = UINT64_MAX;
  std::function<Picture(const Machine&)> look;
  // A wait that shows what the one before showed only lengthens it: a picture a change.
  bool mergeSame = false;
  // A look at the screen each key answers, just before it comes.
  std::function<void(const Machine&)> beforeKey;
  // Asked while another game holds the shared files; none: the wait goes on.
  std::function<bool(Machine&)> whileBusy;
  std::vector<Wait<Picture>> waits;

  size_t Delivered() const { return next_; }

  // The wait that spanned emulated cycle `at`.
  const Wait<Picture>& At(uint64_t at) const {
    for (const Wait<Picture>& w : waits)
      if (w.from <= at && at < w.to) return w;
    ADD_FAILURE() << "no wait spans cycle " << at;
    static const Wait<Picture> none;
    return none;
  }

  uint64_t RunUntil(Machine& m, uint64_t until) override {
    uint64_t to = until;
    if (next_ < keys.size() && keys[next_].at <= until) {
      to = std::max(keys[next_].at, m.clock.now);
      if (beforeKey) beforeKey(m);
      KeyDown(m, keys[next_].key, to);
      KeyUp(m, keys[next_].key.scan, to);
      ++next_;
    } else if (until > limit) {
      throw ProgramExit{1, "waited past the test's limit"};
    }
    Picture picture = look ? look(m) : Picture{};
    if (mergeSame && !waits.empty() && waits.back().picture == picture)
      waits.back().to = to;
    else
      waits.push_back({m.clock.now, to, std::move(picture)});
    return to;
  }
  bool WhileFilesBusy(Machine& m) override { return !whileBusy || whileBusy(m); }

 private:
  size_t next_ = 0;
};

// Polls the keyboard as the main loop does, resting between polls, until the host ends it.
[[noreturn]] inline void PollForever(Machine& m) {
  for (;;) {
    PollKey(m);
    IdleForKey(m);
  }
}
