/*
 * Holds each key event as a half-finished line in a queue until its last field is known. Key
 * appends at the back, and Presented and GiveUp finish lines from the front, so the file keeps the
 * order of the events. The destructor finishes the rest before it closes the file.
 */
#include "host/sdl/latency.h"

#include <cstdlib>

std::unique_ptr<LatencyLog> LatencyLog::FromEnvironment() {
  const char* path = std::getenv("DELVORIX_LATENCY_LOG");
  if (!path || !*path) return nullptr;
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "delvorix: cannot write the latency log %s\n", path);
    return nullptr;
  }
  return std::make_unique<LatencyLog>(f);
}

LatencyLog::LatencyLog(std::FILE* file) : file_(file) {
  std::fputs("# event key sdl_ms received_ns presented_ns\n", file_);
}

LatencyLog::~LatencyLog() {
  for (const Waiting& w : waiting_) Write(w, "none");
  std::fclose(file_);
}

void LatencyLog::Key(bool down, const char* name, uint32_t sdlMs, int64_t receivedNs,
                     uint64_t picture) {
  // A null or empty name still fills its column, so splitting a line at spaces gives the same
  // fields every time.
  std::string key = name && *name ? name : "unknown";
  for (char& c : key)
    if (c == ' ') c = '_';
  waiting_.push_back({std::string(down ? "down " : "up ") + key + " " + std::to_string(sdlMs) +
                          " " + std::to_string(receivedNs),
                      receivedNs, picture});
}

void LatencyLog::Presented(uint64_t picture, int64_t realNs) {
  // The events come in order, and so do their pictures.
  while (!waiting_.empty() && waiting_.front().picture < picture) {
    // An event taken at picture 7 stays queued while 7 is presented again and leaves with 8 or
    // later.
    const Waiting& w = waiting_.front();
    Write(w, realNs - w.receivedNs > GiveUpNs ? "none" : std::to_string(realNs));
    waiting_.pop_front();
  }
}

void LatencyLog::GiveUp(int64_t realNs) {
  while (!waiting_.empty() && realNs - waiting_.front().receivedNs > GiveUpNs) {
    Write(waiting_.front(), "none");
    waiting_.pop_front();
  }
}

void LatencyLog::Write(const Waiting& w, const std::string& presented) {
  std::fprintf(file_, "%s %s\n", w.head.c_str(), presented.c_str());
}
