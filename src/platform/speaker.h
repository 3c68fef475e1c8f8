#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

struct Machine;

constexpr int SoundQueueSize = 32;

// One entry the speaker played or will play, in emulated time; freqHz 0 is a silence.
struct ToneSegment {
  uint64_t startCycle = 0;
  uint64_t endCycle = 0;
  int freqHz = 0;
};

struct Speaker {
  std::vector<ToneSegment> timeline;  // everything ever queued, in order of start
  bool background = false;
  int octave = 4;
  int noteLength = 4;
  int tempo = 120;
};

// Sound units are 1/22 of a tick.
void PlayTone(Machine& m, int freqHz, float durationTicks);
// Each X in the music takes the next string of `references` as if its text stood there.
void PlayTune(Machine& m, std::string_view music, std::initializer_list<std::string_view> references = {});
void Beep(Machine& m);
