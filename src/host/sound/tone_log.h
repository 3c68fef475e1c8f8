#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

struct Speaker;

// For the tests: every entry the speaker queued, in emulated time, which a window's sound device
// then plays at whatever real moment it can. Off unless the environment variable
// DELVORIX_TONE_LOG names a file; then that file gets a line an entry, in the order queued:
//   START_CYCLE END_CYCLE FREQ_HZ
// FREQ_HZ 0 is a rest. Where play went back, "# from CYCLE" says so. Both hosts write it alike, so that a window session and its replay can be
// held against each other exactly.
class ToneLog {
 public:
  static std::unique_ptr<ToneLog> FromEnvironment(Speaker& speaker);  // none when not asked for
  ToneLog(Speaker& speaker, std::FILE* file);                         // takes the file over
  ~ToneLog();  // writes what is left and closes
  ToneLog(const ToneLog&) = delete;
  ToneLog& operator=(const ToneLog&) = delete;

  // Writes the entries queued since the last call, which the speaker may then let go.
  void Take();
  // Play went back or stands still (as the sound device, AudioOut::DropQueued): a line
  // "# from CYCLE", then the entries that start at CYCLE or later, as they come.
  void From(uint64_t cycle);

 private:
  Speaker& speaker_;
  int reader_;
  uint64_t next_;  // the first entry not written yet
  std::FILE* file_;
};
