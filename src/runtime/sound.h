#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "pc/speaker.h"

struct Machine;

// The speaker's statements: tones, tunes in the music language, the bell, and the queue's waits.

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
