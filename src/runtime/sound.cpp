#include "runtime/sound.h"

#include <cmath>
#include <iterator>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/stop.h"

namespace {

// The range the tone statement of the time accepted; anything else is refused, not played.
constexpr int MinToneHz = 37;
constexpr int MaxToneHz = 32767;
constexpr float MaxToneTicks = 65535;

// The PC BIOS bell: timer divisor 1331 (about 896 Hz) for about half a second.
constexpr int BeepHz = 896;
constexpr uint64_t BeepUnits = 200;

}  // namespace

int QueuedEntries(const Machine& m) {
  const ToneTimeline& timeline = m.speaker.timeline;
  int count = 0;
  for (auto it = timeline.end(); it != timeline.begin() && std::prev(it)->endCycle > m.clock.now;
       --it) {
    ++count;
  }
  return count;
}

void QueueEntry(Machine& m, int freqHz, uint64_t units) {
  if (units == 0) return;
  const ToneTimeline& timeline = m.speaker.timeline;
  if (!m.speaker.background) {
    Idle(m, QueueEnd(m.speaker, m.clock.now), false);
  } else if (QueuedEntries(m) >= SoundQueueSize) {
    // Room comes when the oldest of the queued entries ends.
    Idle(m, timeline[timeline.size() - SoundQueueSize].endCycle, false);
  }
  Append(m.speaker, m.clock.now, freqHz, units);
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
  Append(m.speaker, m.clock.now, BeepHz, BeepUnits);
  Idle(m, m.speaker.timeline.back().endCycle, false);
}
