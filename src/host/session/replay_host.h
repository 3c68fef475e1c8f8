#pragma once
#include <cstdint>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "host/session/session.h"  // KeyEvent
#include "pc/host.h"

// The program under a flat-out replay of the timeline's keys, up to a moment, where it is
// stopped: no waiting, no window, the pictures on the way noted.
struct StopReplay {};
// ... or because the program is to end.
struct QuitReplay {};

// The program under a flat-out replay of the timeline's keys, from a copy to a moment.
class ReplayHost final : public Host {
 public:
  using Note = std::function<void(const Machine&, uint64_t from, uint64_t to)>;
  // `liveAt`, when before `to`, is where play went live after a load: `goLive` is done there.
  // `goOn` is asked at every wait; false stops the replay (QuitReplay).
  ReplayHost(const std::vector<KeyEvent>& keys, size_t next, uint64_t to, Note note,
             uint64_t liveAt, std::function<void()> goLive, std::function<bool()> goOn)
      : keys_(keys),
        next_(next),
        to_(to),
        note_(std::move(note)),
        liveAt_(liveAt),
        goLive_(std::move(goLive)),
        goOn_(std::move(goOn)) {}

  // Keys before `to_` at their stamps; the picture of every moment on the way noted; at `to_`
  // the replay stops. Going live on the way is done as the session did it.
  uint64_t RunUntil(Machine& m, uint64_t until) override;

 private:
  const std::vector<KeyEvent>& keys_;
  size_t next_;
  uint64_t to_;
  Note note_;
  uint64_t liveAt_;
  std::function<void()> goLive_;
  std::function<bool()> goOn_;
};
