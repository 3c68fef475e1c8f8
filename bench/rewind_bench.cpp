// One step of rewinding, as the window takes one a frame: the picture of the moment a twelfth
// of an emulated second before the last, after 10 seconds, 10 minutes and 10 hours of session.
// Aim: every step within a frame of 60 Hz (16.7 ms), however long the session has run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/session/session.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/pckeys.h"
#include "pc/stop.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t StepCycles = PitHz * 5 / 60;  // five times real speed, 60 pictures a second
constexpr uint64_t KeyEvery = PitHz / 2;

// A player who keeps the game going for ever: arrows, and the keys every question takes (the
// initials, the table's any key, another game's Y), in turn, twice a second.
class Player final : public Host {
 public:
  Player(uint64_t until, benchmark::State& state) : until_(until), state_(state) {}
  Session* session = nullptr;

  uint64_t RunUntil(Machine& m, uint64_t until) override {
    if (m.clock.now >= until_) Rewind(m);
    const uint64_t at = std::max(next_, m.clock.now);
    if (at > until) return until;
    m.clock.now = at;
    static const Key keys[] = {ArrowLeft, ArrowUp,     *KeyFromName("y"), ArrowRight,
                               ArrowDown, Key{13, 28}, Key{' ', 57}};
    const Key key = keys[turn_++ % std::size(keys)];
    KeyDown(m, key, at);
    session->Pressed(at, key);
    KeyUp(m, key.scan, at);
    session->Released(at, key);
    next_ = at + KeyEvery;
    return at;
  }

 private:
  // The session has run its time: each iteration is one step back, as F2 held takes them; at
  // the far end of the reach it starts again from the moment F2 went down.
  [[noreturn]] void Rewind(Machine& m) {
    using Seconds = std::chrono::duration<double>;
    Session::Picture picture{};
    const uint64_t from = m.clock.now;
    uint64_t back = 0;
    double worst = 0;
    for (auto _ : state_) {
      back += StepCycles;
      const uint64_t target = session->RewindTarget(from, back);
      const auto start = std::chrono::steady_clock::now();
      session->PictureAt(target, picture);
      worst = std::max(worst, Seconds(std::chrono::steady_clock::now() - start).count());
      if (target == session->EarliestReach(from)) back = 0;
    }
    state_.counters["worst_ms"] = worst * 1000;
    state_.counters["copies"] = static_cast<double>(session->copies());
    state_.counters["keys"] = static_cast<double>(session->keys().size());
    throw ProgramExit{0, {}};
  }

  uint64_t until_;
  benchmark::State& state_;
  uint64_t next_ = PitHz * 8;
  unsigned turn_ = 0;
};

void BM_RewindStep(benchmark::State& state) {
  const fs::path home = fs::current_path();
  const fs::path folder =
      fs::temp_directory_path() / ("delvorix-rewind-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : {"DELVORIX.OVL", "DELVORIX.OV1"})
    fs::copy_file(fs::path(DELVORIX_BUILD_DIR) / name, folder / name,
                  fs::copy_options::overwrite_existing);
  fs::current_path(folder);
  {
    auto m = std::make_unique<Machine>();
    m->speaker.timeline.KeepFrom(ToneTimeline::KeepNothingEnded);
    Player player(static_cast<uint64_t>(state.range(0)) * PitHz, state);
    Session session(*m, TheProgram(), player, Session::DefaultOptions());
    player.session = &session;
    m->host = &session;
    try {
      session.Run();
      state.SkipWithError("the program ended by itself");
    } catch (const ProgramExit& e) {
      if (e.status != 0) state.SkipWithError(e.message.c_str());
    }
  }
  fs::current_path(home);
  fs::remove_all(folder);
}
BENCHMARK(BM_RewindStep)
    ->ArgName("session_s")
    ->Arg(10)
    ->Arg(600)
    ->Arg(36000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2000);

}  // namespace
