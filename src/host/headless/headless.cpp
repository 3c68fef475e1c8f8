#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/quit.h"
#include "host/hosts.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/sound/tone_log.h"
#include "host/sound/wav.h"
#include "pc/machine.h"
#include "pc/stop.h"

namespace {

constexpr int WavSampleRate = 44100;

// Runs emulated time flat out: the script's stamps are the only events. The recording, when
// there is one, is rendered up to each moment the clock reaches.
class HeadlessHost : public Host {
 public:
  HeadlessHost(std::unique_ptr<ScriptReader> script, ScriptOutputs outputs,
               SpeakerRecording* recording, ToneLog* tones)
      : player_(std::move(script), std::move(outputs)), recording_(recording), tones_(tones) {}
  uint64_t RunUntil(Machine& m, uint64_t until) override {
    if (recording_) recording_->RenderUntil(m.clock.now);
    if (tones_) tones_->Take();
    if (QuitRequested()) QuitProgram(m);
    return player_.RunUntil(m, until);
  }
  bool WhileFilesBusy(Machine&) override { return !QuitRequested(); }

 private:
  ScriptPlayer player_;
  SpeakerRecording* recording_;
  ToneLog* tones_;
};

}  // namespace

int RunHeadless(const std::string& scriptPath, const std::string& wavPath, const GameMain& game,
                const HostWrap& wrap, const std::vector<std::string>& guarded,
                const std::string& pictureFolder) {
  const QuitSignals quitSignals;
  // The machine holds a quarter megabyte of display memory: keep it off the stack.
  auto m = std::make_unique<Machine>();
  m->pictureFolder = pictureFolder;
  std::optional<HeadlessHost> host;
  std::optional<SpeakerRecording> recording;
  const std::unique_ptr<ToneLog> tones = ToneLog::FromEnvironment(m->speaker);
  try {
    auto script = std::make_unique<ScriptReader>(scriptPath);
    ApplyStart(script->start(), *m);
    // What was played is let go once it has ended and the recording, if any, has it.
    m->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
    if (!wavPath.empty()) recording.emplace(m->speaker, wavPath, WavSampleRate);
    host.emplace(std::move(script), ScriptOutputs::Own(guarded), recording ? &*recording : nullptr,
                 tones.get());
  } catch (const ScriptError& e) {
    if (e.line > 0)
      std::fprintf(stderr, "delvorix: %s:%d: %s\n", scriptPath.c_str(), e.line, e.message.c_str());
    else
      std::fprintf(stderr, "delvorix: %s: %s\n", scriptPath.c_str(), e.message.c_str());
    return 2;
  } catch (const ProgramExit& e) {
    return e.status;  // a quit while the script's start was awaited
  }
  m->host = &*host;
  const std::unique_ptr<Host> outer = wrap ? wrap(*host) : nullptr;
  if (outer) m->host = outer.get();

  int status = 0;
  try {
    game(*m);
  } catch (const ProgramExit& end) {
    if (!end.message.empty()) std::fprintf(stderr, "delvorix: %s\n", end.message.c_str());
    status = end.status;
  }
  m->host = nullptr;

  if (recording && !recording->Finish(m->clock.now)) {
    std::fprintf(stderr, "delvorix: %s\n", recording->error().c_str());
    if (status == 0) status = 1;
  }
  return status;
}
