#include "host/web/web_audio.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/session/pacing.h"

namespace {

// Room between handing samples to the context and their start: the page's turn comes late now
// and then, and a start that has passed plays late.
constexpr int64_t LeadNs = 30'000'000;
// This long without a sound the audio context rests: running, it costs the browser a thread's
// work even in silence (in Chromium about 1 % of a core in the tab and 2 % in its audio
// service). Suspending it and waking it again costs about what 0.3 s of running does, so it
// rests only in silences longer than the game's regular beats: the creatures' steps, a few a
// second, and the tone a second as a level begins.
constexpr int64_t RestNs = 1'500'000'000;
// A long tune goes to the context in pieces of this much.
constexpr int64_t PieceNs = 2'000'000'000;

// clang-format off
// The audio context's clock, in seconds; it stands while the context rests.
EM_JS(double, ContextNow, (), {
  return Module.delvorixPage.audioNow();
});
EM_JS(void, PlaySamples, (const float* samples, int count, double when), {
  Module.delvorixPage.audioPlay(samples, count, when);
});
EM_JS(void, StopSamples, (), {
  Module.delvorixPage.audioStop();
});
EM_JS(void, RestContext, (int rest), {
  Module.delvorixPage.audioRest(rest);
});
// clang-format on

}  // namespace

void WebAudio::Attach(Speaker& speaker) {
  Detach();
  speaker_ = &speaker;
  reader_ = speaker.timeline.AddReader();
  fed_ = speaker.timeline.FirstIndex();
}

void WebAudio::Detach() {
  if (speaker_) speaker_->timeline.RemoveReader(reader_);
  speaker_ = nullptr;
}

void WebAudio::SetVolume(int percent) {
  volume_ = percent;
  if (synth_) synth_->SetVolume(percent);
}

void WebAudio::Start(int sampleRate, double contextTime) {
  if (synth_ || sampleRate < 8000 || sampleRate > 384000 || !std::isfinite(contextTime)) return;
  sampleRate_ = sampleRate;
  offset_ = std::llround(std::max(contextTime, 0.0) * sampleRate);
  synth_.emplace(sampleRate);
  synth_->SetVolume(volume_);
  placer_.emplace(sampleRate);
}

void WebAudio::Catch(int64_t upTo) {
  const int64_t piece = ScaleFloor(PieceNs, sampleRate_, NsPerSecond);
  while (synth_->Position() < upTo) {
    const int64_t from = synth_->Position();
    block_.resize(static_cast<size_t>(std::min(upTo - from, piece)));
    synth_->Render(block_);
    // Silence needs no sound of its own.
    if (std::any_of(block_.begin(), block_.end(), [](float s) { return s != 0; }))
      PlaySamples(block_.data(), static_cast<int>(block_.size()),
                  static_cast<double>(from + offset_) / sampleRate_);
  }
}

void WebAudio::DropQueued(uint64_t from) {
  if (!speaker_) return;
  fed_ = FirstStartingAt(speaker_->timeline, from);
  speaker_->timeline.Took(reader_, fed_);
  if (!synth_) return;
  // What was handed to the context ahead of now is silenced, and the sample line starts
  // afresh at the context's now: the synthesiser had rendered up to the end of what it held.
  StopSamples();
  offset_ = std::llround(std::max(ContextNow(), 0.0) * sampleRate_);
  synth_.emplace(sampleRate_);
  synth_->SetVolume(volume_);
  placer_.emplace(sampleRate_);  // based afresh at the next feed
}

void WebAudio::Feed(const Pacer& pacer, int64_t realNs, bool moved) {
  if (!speaker_) return;
  ToneTimeline& timeline = speaker_->timeline;
  fed_ = std::clamp(fed_, timeline.FirstIndex(), timeline.size());
  if (!synth_) {
    fed_ = timeline.size();  // nobody can hear these yet
    timeline.Took(reader_, fed_);
    return;
  }
  const int64_t now = std::llround(ContextNow() * sampleRate_) - offset_;
  // What the context's clock has passed unrendered (the tab's turn came late) is let go.
  if (synth_->Position() < now) {
    block_.resize(static_cast<size_t>(now - synth_->Position()));
    synth_->Render(block_);
  }
  const int64_t rendered = synth_->Position();
  const int64_t wanted = now + ScaleFloor(LeadNs, sampleRate_, NsPerSecond);
  const uint64_t cycleNow = pacer.CycleAt(realNs);
  const bool silent = placer_->LastEnd() <= rendered;
  placer_->Follow(cycleNow, wanted, rendered, moved);
  const bool news = fed_ < timeline.size();
  for (; fed_ < timeline.size(); ++fed_) {
    const SynthTone tone = placer_->Place(timeline[fed_], rendered);
    if (tone.endSample > tone.startSample) synth_->Add(tone);
  }
  timeline.Took(reader_, fed_);

  if (news || !silent) quietSinceNs_ = realNs;
  if (news && suspended_) {
    RestContext(0);
    suspended_ = false;
  }
  Catch(std::max(placer_->LastEnd(), wanted));
  if (!suspended_ && realNs - quietSinceNs_ > RestNs) {
    RestContext(1);
    suspended_ = true;
  }
}
