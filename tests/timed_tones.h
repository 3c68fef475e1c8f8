#pragma once
// The speaker's record read back as the tones a player heard, for the rules' tests.
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/speaker.h"

// One tone: its pitch, its length in sound units (22 a tick) and the cycle it began at.
struct Tone {
  int freqHz;
  uint64_t units;
  uint64_t startCycle;
  bool operator==(const Tone&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Tone& t) {
  return out << t.freqHz << " Hz " << t.units << "/22 at tick " << t.startCycle / CyclesPerTick
             << "+" << t.startCycle % CyclesPerTick;
}

inline uint64_t UnitsOf(const ToneSegment& s) {
  return static_cast<uint64_t>(
      std::llround(static_cast<double>(s.endCycle - s.startCycle) * UnitsPerTick / CyclesPerTick));
}

// The tones queued since `mark` (an index into the speaker's timeline), rests left out.
inline std::vector<Tone> TimedTones(const Machine& m, size_t mark) {
  std::vector<Tone> tones;
  for (size_t i = mark; i < m.speaker.timeline.size(); ++i) {
    const ToneSegment& s = m.speaker.timeline[i];
    if (s.freqHz != 0) tones.push_back({s.freqHz, UnitsOf(s), s.startCycle});
  }
  return tones;
}
