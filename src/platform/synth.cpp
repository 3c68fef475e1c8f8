/*
 * Construction only stores the sample rate; adding a tone or rendering goes to StopWithError.
 */
#include "platform/synth.h"
#include "platform/stop.h"
SpeakerSynth::SpeakerSynth(int sampleRate) : sampleRate_(sampleRate) {}
void SpeakerSynth::Add(SynthTone) { StopWithError("not built yet"); }
void SpeakerSynth::Render(std::span<float>) { StopWithError("not built yet"); }
