#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

// For the benchmarks: how long each key event took to show on the screen. Off unless the
// environment variable DELVORIX_LATENCY_LOG names a file; then that file gets a line a key
// event (key repeats of the real keyboard aside):
//   EVENT KEY SDL_MS RECEIVED_NS PRESENTED_NS
// EVENT is down or up, KEY the scancode's name (spaces as _), SDL_MS the event's SDL timestamp,
// RECEIVED_NS when the window took it from SDL and PRESENTED_NS when the first present
// afterwards that shows a picture other than the monitor's at the key had gone to the screen,
// or "none" when none did within a second. Both in nanoseconds of RealNowNs's monotonic clock,
// the one the pacing runs on. Lines come out in the order of the events.
class LatencyLog {
 public:
  static constexpr int64_t GiveUpNs = 1'000'000'000;

  static std::unique_ptr<LatencyLog> FromEnvironment();  // none when the variable is not set
  explicit LatencyLog(std::FILE* file);                  // takes the file over
  ~LatencyLog();                                         // what is still waiting gets "none"
  LatencyLog(const LatencyLog&) = delete;
  LatencyLog& operator=(const LatencyLog&) = delete;

  // A key event taken from SDL at `receivedNs`, when the monitor's picture was number `picture`.
  void Key(bool down, const char* name, uint32_t sdlMs, int64_t receivedNs, uint64_t picture);
  // A present at `realNs` that put picture number `picture` on the screen.
  void Presented(uint64_t picture, int64_t realNs);
  // Writes "none" for the events that waited longer than GiveUpNs by `realNs`.
  void GiveUp(int64_t realNs);

 private:
  struct Waiting {
    std::string head;  // the line up to PRESENTED_NS
    int64_t receivedNs;
    uint64_t picture;
  };
  void Write(const Waiting& w, const std::string& presented);

  std::FILE* file_;
  std::deque<Waiting> waiting_;
};
