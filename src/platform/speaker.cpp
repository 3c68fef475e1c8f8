#include "platform/speaker.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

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
  s.timeline.Append({start, end, freqHz}, now);
}

}  // namespace

const ToneSegment& ToneTimeline::at(uint64_t index) const {
  if (index < firstIndex_ || index >= size()) {
    throw std::out_of_range("tone " + std::to_string(index) + " is not held");
  }
  return entries_[index - firstIndex_];
}

uint64_t ToneTimeline::Needed() const {
  uint64_t needed = keepFrom_;
  for (const auto& [id, taken] : readers_) needed = std::min(needed, taken);
  return needed;
}

void ToneTimeline::Append(const ToneSegment& entry, uint64_t now) {
  const uint64_t needed = Needed();
  while (!entries_.empty() && firstIndex_ < needed && entries_.front().endCycle <= now) {
    entries_.pop_front();
    ++firstIndex_;
  }
  entries_.push_back(entry);
}

int ToneTimeline::AddReader() {
  readers_.emplace_back(nextReader_, firstIndex_);
  return nextReader_++;
}

void ToneTimeline::Took(int reader, uint64_t end) {
  for (auto& [id, taken] : readers_) {
    if (id == reader) taken = std::max(taken, std::min(end, size()));
  }
}

void ToneTimeline::RemoveReader(int reader) {
  std::erase_if(readers_, [reader](const auto& r) { return r.first == reader; });
}

void ToneTimeline::ReplaceEntries(const ToneTimeline& other) {
  entries_ = other.entries_;
  firstIndex_ = other.firstIndex_;
  for (auto& [id, taken] : readers_) taken = std::min(taken, size());
}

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
