#include "platform/speaker.h"

#include <algorithm>
#include <cmath>

#include "platform/machine.h"
#include "platform/stop.h"

namespace {

// The range the tone statement of the time accepted; anything else is refused, not played.
constexpr int MinToneHz = 37;
constexpr int MaxToneHz = 32767;
constexpr float MaxToneTicks = 65535;

// The PC BIOS bell: timer divisor 1331 (about 896 Hz) for about half a second.
constexpr int BeepHz = 896;
constexpr uint64_t BeepUnits = 200;

uint64_t QueueEnd(const Speaker& s, uint64_t now) {
  return s.timeline.empty() ? now : std::max(now, s.timeline.back().endCycle);
}

// Appends an entry behind the queue, or at `now` when the speaker is idle.
void Append(Machine& m, int freqHz, uint64_t units) {
  Speaker& s = m.speaker;
  const uint64_t now = m.clock.now;
  const bool followsOn = !s.timeline.empty() && s.timeline.back().endCycle >= now;
  if (!followsOn) {
    s.runStartCycle = now;
    s.runUnits = 0;
  }
  const uint64_t start = QueueEnd(s, now);
  s.runUnits += units;
  const uint64_t end =
      s.runStartCycle + (s.runUnits * CyclesPerTick + UnitsPerTick / 2) / UnitsPerTick;
  s.timeline.push_back({start, end, freqHz});
}

}  // namespace

int QueuedEntries(const Machine& m) {
  const auto& timeline = m.speaker.timeline;
  int count = 0;
  for (auto it = timeline.rbegin(); it != timeline.rend() && it->endCycle > m.clock.now; ++it) {
    ++count;
  }
  return count;
}

void QueueEntry(Machine& m, int freqHz, uint64_t units) {
  if (units == 0) return;
  const auto& timeline = m.speaker.timeline;
  if (!m.speaker.background) {
    Idle(m, QueueEnd(m.speaker, m.clock.now), false);
  } else if (QueuedEntries(m) >= SoundQueueSize) {
    // Room comes when the oldest of the queued entries ends.
    Idle(m, timeline[timeline.size() - SoundQueueSize].endCycle, false);
  }
  Append(m, freqHz, units);
}

void PlayTone(Machine& m, int freqHz, float durationTicks) {
  if (freqHz < MinToneHz || freqHz > MaxToneHz || !(durationTicks >= 0) ||
      durationTicks > MaxToneTicks) {
    IllegalFunctionCall();
  }
  const auto units = static_cast<uint64_t>(std::lround(UnitsPerTick * double{durationTicks}));
  QueueEntry(m, freqHz, units);
}

void Beep(Machine& m) {
  // The console bell drives the speaker itself: it follows whatever is sounding and the
  // call returns only when it has ended.
  Append(m, BeepHz, BeepUnits);
  Idle(m, m.speaker.timeline.back().endCycle, false);
}
