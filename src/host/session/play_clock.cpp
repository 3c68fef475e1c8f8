/*
 * Keeps the waits as ordered spans that do not touch and takes their length off emulated time to
 * get play time, or adds it to go back. Lengths of spans dropped by Forget live on in forgotten_,
 * so later answers stay the same.
 */
#include "host/session/play_clock.h"

#include <algorithm>

void PlayClock::Waited(uint64_t from, uint64_t to) {
  if (to <= from) return;
  // A replay notes again what the timeline already holds: the same waits, or the rest of one.
  if (!waits_.empty() && from <= waits_.back().to) {
    waits_.back().to = std::max(waits_.back().to, to);
    return;
  }
  waits_.push_back({from, to});
}

void PlayClock::Cut(uint64_t at) {
  // Later waits go whole; one that straddles the cut is shortened to it.
  std::erase_if(waits_, [at](const Span& s) { return s.from >= at; });
  if (!waits_.empty()) waits_.back().to = std::min(waits_.back().to, at);
}

void PlayClock::Clear() {
  waits_.clear();
  forgotten_ = 0;
}

void PlayClock::Forget(uint64_t before) {
  while (!waits_.empty() && waits_.front().to <= before) {
    forgotten_ += waits_.front().to - waits_.front().from;
    waits_.erase(waits_.begin());
  }
}

uint64_t PlayClock::PlayAt(uint64_t at) const {
  uint64_t waited = forgotten_;
  for (const Span& s : waits_) {
    if (s.from >= at) break;
    waited += std::min(s.to, at) - s.from;
  }
  return at > waited ? at - waited : 0;
}

uint64_t PlayClock::MomentAt(uint64_t play) const {
  uint64_t waited = forgotten_;
  for (const Span& s : waits_) {
    // With a wait from 100 to 150, play 100 gives moment 100, while play 101 gives 151.
    if (play <= s.from - std::min(s.from, waited)) break;
    waited += s.to - s.from;
  }
  return play + waited;
}

uint64_t PlayClock::Back(uint64_t from, uint64_t back) const {
  const uint64_t play = PlayAt(from);
  return std::min(from, MomentAt(play > back ? play - back : 0));
}
