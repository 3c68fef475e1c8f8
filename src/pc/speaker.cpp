/*
 * Lays tones end to end in emulated time and keeps them until they are no longer needed. Append
 * works out an entry's start and end, then hands it to the timeline, which first drops old entries
 * from the front. Reader marks and the keep mark together decide how far that may go.
 */
#include "pc/speaker.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

#include "pc/clock.h"

uint64_t QueueEnd(const Speaker& s, uint64_t now) {
  return s.timeline.empty() ? now : std::max(now, s.timeline.back().endCycle);
}

void Append(Speaker& s, uint64_t now, int freqHz, uint64_t units) {
  const bool followsOn = !s.timeline.empty() && s.timeline.back().endCycle >= now;
  if (!followsOn) {
    s.runStartCycle = now;
    s.runUnits = 0;
  }
  const uint64_t start = QueueEnd(s, now);
  s.runUnits += units;
  // Rounded from the run's total: 22 one-unit entries end exactly 65536 cycles after the start,
  // where adding 2979 each time would give 65538.
  const uint64_t end =
      s.runStartCycle + (s.runUnits * CyclesPerTick + UnitsPerTick / 2) / UnitsPerTick;
  s.timeline.Append({start, end, freqHz}, now);
}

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
  // Stops at the first entry that has to stay, so the held indexes have no gaps and at() can
  // subtract `firstIndex_`.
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
  // A mark left beyond the restored size would let later entries go before that reader took them.
  for (auto& [id, taken] : readers_) taken = std::min(taken, size());
}
