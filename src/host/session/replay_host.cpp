/*
 * Feeds recorded keys to the machine by jumping its clock from one stamp to the next, without
 * sleeping. Each wait ends at the nearest of the next key, going live, the replay's end and
 * `until`; the end wins over going live at the same moment.
 */
#include "host/session/replay_host.h"

#include <algorithm>

#include "pc/machine.h"

uint64_t ReplayHost::RunUntil(Machine& m, uint64_t until) {
  if (!goOn_()) throw QuitReplay{};
  const uint64_t now = m.clock.now;
  const uint64_t stop = std::min(liveAt_, to_);
  if (next_ < keys_.size()) {
    const uint64_t stamp = std::max(keys_[next_].at, now);
    if (stamp < stop && stamp <= until) {
      note_(m, now, stamp);  // the moment of the keys shows what came before them
      m.clock.now = stamp;
      const uint64_t at = keys_[next_].at;
      for (; next_ < keys_.size() && keys_[next_].at == at; ++next_) {
        const KeyEvent& k = keys_[next_];
        if (k.down)
          KeyDown(m, k.key, stamp);
        else
          KeyUp(m, k.key.scan, stamp);
      }
      return stamp;
    }
  }
  if (to_ <= until && to_ == stop) {
    note_(m, now, to_);
    throw StopReplay{};
  }
  if (stop <= until) {
    // The moment of going live itself is left to be noted after goLive_ has run.
    if (stop > now) note_(m, now, stop - 1);
    m.clock.now = std::max(now, stop);
    goLive_();
    liveAt_ = UINT64_MAX;
    return m.clock.now;
  }
  if (until > now) note_(m, now, until - 1);
  return until;
}
