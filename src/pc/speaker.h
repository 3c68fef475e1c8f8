#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

constexpr int SoundQueueSize = 32;
constexpr int UnitsPerTick = 22;  // tones and notes are counted in 1/22 of a tick

// One entry the speaker played or will play, in emulated time; freqHz 0 is a silence.
struct ToneSegment {
  uint64_t startCycle = 0;
  uint64_t endCycle = 0;
  int freqHz = 0;
};

// The speaker's record of its entries, in order of start. An index counts every entry ever
// queued, so a mark taken as size() stays good; the entries before FirstIndex() are let go.
// An entry is let go only once it has ended, every reader has taken it and it lies before the
// keep mark. The mark is 0 unless a host moves it: a bare machine (a test) keeps everything.
class ToneTimeline {
 public:
  static constexpr uint64_t KeepNothingEnded = UINT64_MAX;  // the hosts' mark

  // One past the last entry: how many were ever queued.
  uint64_t size() const { return firstIndex_ + entries_.size(); }
  bool empty() const { return size() == 0; }
  uint64_t FirstIndex() const { return firstIndex_; }
  // Entry `index` of all ever queued; std::out_of_range unless it is still held.
  const ToneSegment& operator[](uint64_t index) const { return at(index); }
  const ToneSegment& at(uint64_t index) const;
  // The last entry; the one most recently queued is never let go.
  const ToneSegment& back() const { return entries_.back(); }
  // The entries still held.
  std::deque<ToneSegment>::const_iterator begin() const { return entries_.begin(); }
  std::deque<ToneSegment>::const_iterator end() const { return entries_.end(); }
  size_t HeldBytes() const { return entries_.size() * sizeof(ToneSegment); }

  // Queues `entry` last, first letting go of what nobody needs any more at emulated `now`.
  void Append(const ToneSegment& entry, uint64_t now);

  // Entries from `index` on are kept for whoever looks later, whether or not they ended.
  void KeepFrom(uint64_t index) { keepFrom_ = index; }
  // A reader holds every entry from FirstIndex() on until it says it took them.
  int AddReader();
  void Took(int reader, uint64_t end);  // has taken every entry before `end`
  void RemoveReader(int reader);
  // The entries of `other` take the place of these, as when the machine goes back to a copy of
  // itself; the readers and the keep mark stay, no reader having taken more than there is.
  void ReplaceEntries(const ToneTimeline& other);

 private:
  uint64_t Needed() const;  // entries before this one may go once they have ended

  std::deque<ToneSegment> entries_;
  uint64_t firstIndex_ = 0;
  uint64_t keepFrom_ = 0;
  std::vector<std::pair<int, uint64_t>> readers_;  // id, entries taken
  int nextReader_ = 0;
};

enum class NoteStyle { Normal, Legato, Staccato };

struct Speaker {
  ToneTimeline timeline;
  bool background = false;
  int octave = 4;
  int noteLength = 4;
  int tempo = 120;
  NoteStyle style = NoteStyle::Normal;
  // Entries that follow each other without a gap are timed from the first one's start, so
  // that the rounding of 65536/22 cycles a unit never adds up over a long tune.
  uint64_t runStartCycle = 0;
  uint64_t runUnits = 0;
};

// Where the queue ends: the last entry's end, or `now` when the speaker is idle.
uint64_t QueueEnd(const Speaker& s, uint64_t now);
// Appends an entry of `units` sound units behind the queue, or at `now` when the speaker is idle.
void Append(Speaker& s, uint64_t now, int freqHz, uint64_t units);
