// Plays arbitrary music strings on a fresh machine. The input is the music, a line feed and the
// first reference for X, then optionally another line feed and the second reference. "Illegal
// function call" is the music language's answer to a bad string; anything else is a fault. What
// was queued must be a timeline a speaker can play.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/stop.h"
#include "runtime/sound.h"

namespace {

// The speaker's timeline grows with every note; this keeps one run's memory small.
constexpr size_t MaxInput = 4096;

std::string_view NextPart(std::string_view& rest) {
  const size_t end = rest.find('\n');
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return part;
}

void CheckSpeaker(const Machine& m) {
  const Speaker& s = m.speaker;
  uint64_t lastEnd = 0;
  for (const ToneSegment& t : s.timeline) {
    if (t.startCycle < lastEnd || t.endCycle <= t.startCycle) std::abort();
    if (t.freqHz != 0 && (t.freqHz < 37 || t.freqHz > 32767)) std::abort();
    lastEnd = t.endCycle;
  }
  if (QueuedEntries(m) > SoundQueueSize) std::abort();
  if (s.octave < 0 || s.octave > 6 || s.noteLength < 1 || s.noteLength > 64 || s.tempo < 32 ||
      s.tempo > 255)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MaxInput) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view music = NextPart(rest);
  const bool twoReferences = rest.find('\n') != std::string_view::npos;
  const std::string_view first = NextPart(rest);
  auto m = std::make_unique<Machine>();
  try {
    if (twoReferences) {
      PlayTune(*m, music, {first, rest});
    } else {
      PlayTune(*m, music, {first});
    }
  } catch (const ProgramExit& stop) {
    if (stop.status != 1 || stop.message != "Illegal function call") std::abort();
  }
  CheckSpeaker(*m);
  return 0;
}
