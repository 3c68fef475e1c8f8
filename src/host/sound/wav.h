#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "pc/synth.h"

struct Speaker;

// 16-bit mono PCM written as it comes; Close() fills in the header's sizes.
class WavFile {
 public:
  WavFile(const std::string& path, int sampleRate);
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // False once anything could not be written, or the data outgrew what the header can say.
  bool ok() const { return file_.ok() && ok_; }
  void Write(std::span<const float> samples);
  // Writes the sizes and closes the file; true when all of it was written.
  bool Close();
  // What went wrong, in one line that names the file; empty while all is well.
  std::string error() const;
  size_t BufferBytes() const { return bytes_.capacity(); }

 private:
  OutputFile file_;
  int sampleRate_ = 0;
  bool ok_ = true;
  uint64_t samples_ = 0;
  std::vector<char> bytes_;  // one block of samples on its way to the file
};

// 16-bit mono PCM in one go; false when the file cannot be written.
bool WriteWav(const std::string& path, std::span<const float> samples, int sampleRate);

// Everything the speaker plays, rendered into a WAV file as emulated time goes on: the file
// runs from emulated time 0 to the end of the session, or of its last tone if that is later,
// and then a short tail in which the last tone dies away. Memory stays at one block.
class SpeakerRecording {
 public:
  static constexpr size_t BlockSamples = 4096;

  SpeakerRecording(Speaker& speaker, const std::string& path, int sampleRate);
  ~SpeakerRecording();
  SpeakerRecording(const SpeakerRecording&) = delete;
  SpeakerRecording& operator=(const SpeakerRecording&) = delete;

  // Renders every sample before emulated `cycle`: nothing queued from then on can reach them.
  void RenderUntil(uint64_t cycle);
  // Renders the rest of the session, which ended at `endCycle`, and completes the file.
  bool Finish(uint64_t endCycle);
  std::string error() const { return file_.error(); }

  int64_t SampleAt(uint64_t cycle) const;
  int64_t TailSamples() const { return sampleRate_ / 4; }
  // Memory the rendering holds for samples on their way to the file.
  size_t BufferBytes() const { return block_.capacity() * sizeof(float) + file_.BufferBytes(); }

 private:
  void TakeNewEntries();
  void RenderTo(int64_t sample);

  Speaker& speaker_;
  int reader_;
  uint64_t next_;  // the first entry of the timeline not taken yet
  int sampleRate_;
  WavFile file_;
  SpeakerSynth synth_;
  int64_t lastEnd_ = 0;  // of the tones taken, in samples
  std::vector<float> block_;
};
