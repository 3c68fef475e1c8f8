/*
 * Writes the speaker's tone timeline to a text file as one of its readers: next_ marks where Take
 * goes on, and From moves that mark.
 */
#include "host/sound/tone_log.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>

#include "host/sound/tone_placer.h"
#include "pc/speaker.h"

std::unique_ptr<ToneLog> ToneLog::FromEnvironment(Speaker& speaker) {
  const char* path = std::getenv("DELVORIX_TONE_LOG");
  // An empty value counts as unset.
  if (!path || !*path) return nullptr;
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "delvorix: cannot write the tone log %s\n", path);
    return nullptr;
  }
  return std::make_unique<ToneLog>(speaker, f);
}

ToneLog::ToneLog(Speaker& speaker, std::FILE* file)
    : speaker_(speaker),
      reader_(speaker.timeline.AddReader()),
      next_(speaker.timeline.FirstIndex()),
      file_(file) {
  std::fputs("# start_cycle end_cycle freq_hz\n", file_);
}

ToneLog::~ToneLog() {
  // Must come first: Take still needs the reader's registration and the open file.
  Take();
  speaker_.timeline.RemoveReader(reader_);
  std::fclose(file_);
}

void ToneLog::From(uint64_t cycle) {
  std::fprintf(file_, "# from %" PRIu64 "\n", cycle);
  next_ = FirstStartingAt(speaker_.timeline, cycle);
}

void ToneLog::Take() {
  ToneTimeline& timeline = speaker_.timeline;
  // With FirstIndex 3 and size 7, a next_ of 1 skips to 3, and one of 9 drops to 7, so the loop
  // writes nothing.
  next_ = std::clamp(next_, timeline.FirstIndex(), timeline.size());
  for (; next_ < timeline.size(); ++next_) {
    const ToneSegment& s = timeline[next_];
    std::fprintf(file_, "%" PRIu64 " %" PRIu64 " %d\n", s.startCycle, s.endCycle, s.freqHz);
  }
  timeline.Took(reader_, next_);
}
