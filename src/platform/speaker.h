#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

struct Machine;

constexpr int SoundQueueSize = 32;
constexpr int UnitsPerTick = 22;  // tones and notes are counted in 1/22 of a tick

// One entry the speaker played or will play, in emulated time; freqHz 0 is a silence.
struct ToneSegment {
  uint64_t startCycle = 0;
  uint64_t endCycle = 0;
  int freqHz = 0;
};

enum class NoteStyle { Normal, Legato, Staccato };

struct Speaker {
  std::vector<ToneSegment> timeline;  // everything ever queued, in order of start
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

// Sound units are 1/22 of a tick.
void PlayTone(Machine& m, int freqHz, float durationTicks);
// Each X in the music takes the next string of `references` as if its text stood there.
void PlayTune(Machine& m, std::string_view music,
              std::initializer_list<std::string_view> references = {});
void Beep(Machine& m);

// The queue at the current time: the entries that have not ended yet.
int QueuedEntries(const Machine& m);
// Queues one entry of `units` sound units after the queue, obeying the play mode's wait.
void QueueEntry(Machine& m, int freqHz, uint64_t units);
