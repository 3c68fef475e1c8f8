#include <cstdio>
#include <memory>
#include <vector>

#include "host/hosts.h"
#include "host/quit.h"
#include "host/script.h"
#include "platform/machine.h"
#include "platform/stop.h"
#include "platform/synth.h"
#include "platform/wav.h"

namespace {

constexpr int WavSampleRate = 44100;
constexpr int64_t WavTailSamples = WavSampleRate / 4;  // lets the last tone die away

// Runs emulated time flat out: the script's stamps are the only events.
class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(Script script) : player_(std::move(script)) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    if (QuitRequested()) QuitProgram(m);
    return player_.RunUntil(m, until);
  }

 private:
  ScriptPlayer player_;
};

int64_t CycleToSample(uint64_t cycle) {
  return static_cast<int64_t>(static_cast<unsigned __int128>(cycle) * WavSampleRate / PitHz);
}

bool WriteSpeakerWav(const std::string& path, const Speaker& speaker) {
  SpeakerSynth synth(WavSampleRate);
  int64_t end = 0;
  for (const ToneSegment& s : speaker.timeline) {
    const SynthTone tone{CycleToSample(s.startCycle), CycleToSample(s.endCycle), s.freqHz};
    if (tone.endSample <= tone.startSample) continue;  // too short to be heard
    synth.Add(tone);
    end = std::max(end, tone.endSample);
  }
  std::vector<float> samples(static_cast<size_t>(end + WavTailSamples));
  synth.Render(samples);
  return WriteWav(path, samples, WavSampleRate);
}

}  // namespace

int RunHeadless(const std::string& scriptPath, const std::string& wavPath, const GameMain& game,
                const HostWrap& wrap) {
  const QuitSignals quitSignals;
  Script script;
  try {
    script = LoadScript(scriptPath);
  } catch (const ScriptError& e) {
    if (e.line > 0)
      std::fprintf(stderr, "delvorix: %s:%d: %s\n", scriptPath.c_str(), e.line, e.message.c_str());
    else
      std::fprintf(stderr, "delvorix: %s: %s\n", scriptPath.c_str(), e.message.c_str());
    return 2;
  }

  // The machine holds a quarter megabyte of display memory: keep it off the stack.
  auto m = std::make_unique<Machine>();
  ApplyStart(script, *m);
  HeadlessHost host(std::move(script));
  m->host = &host;
  const std::unique_ptr<Host> outer = wrap ? wrap(host) : nullptr;
  if (outer) m->host = outer.get();

  int status = 0;
  try {
    game(*m);
  } catch (const ProgramExit& end) {
    if (!end.message.empty()) std::fprintf(stderr, "delvorix: %s\n", end.message.c_str());
    status = end.status;
  }
  m->host = nullptr;

  if (!wavPath.empty() && !WriteSpeakerWav(wavPath, m->speaker)) {
    std::fprintf(stderr, "delvorix: cannot write %s\n", wavPath.c_str());
    if (status == 0) status = 1;
  }
  return status;
}
