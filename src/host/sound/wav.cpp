#include "host/sound/wav.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "pc/clock.h"
#include "pc/speaker.h"

namespace {

constexpr uint32_t HeaderBytes = 44;
constexpr uint32_t BytesPerSample = 2;
// The RIFF size field counts everything after itself and must fit in 32 bits.
constexpr uint64_t MaxSamples =
    (std::numeric_limits<uint32_t>::max() - (HeaderBytes - 8)) / BytesPerSample;

// The header is written into a block of its known size: appending to a vector here made GCC 12
// warn falsely of an overflow.
using HeaderBlock = std::array<char, HeaderBytes>;

class HeaderWriter {
 public:
  void Number(uint32_t value, int size) {
    for (int i = 0; i < size; ++i) block_.at(at_++) = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  void Tag(const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) block_.at(at_++) = tag[i];
  }
  const HeaderBlock& block() const { return block_; }

 private:
  HeaderBlock block_{};
  size_t at_ = 0;
};

int16_t ToPcm(float sample) {
  if (std::isnan(sample)) return 0;
  return static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

HeaderBlock Header(uint64_t samples, int sampleRate) {
  const auto dataBytes = static_cast<uint32_t>(samples * BytesPerSample);
  const auto rate = static_cast<uint32_t>(sampleRate);
  HeaderWriter w;
  w.Tag("RIFF");
  w.Number(HeaderBytes - 8 + dataBytes, 4);
  w.Tag("WAVE");
  w.Tag("fmt ");
  w.Number(16, 4);  // size of the format block
  w.Number(1, 2);   // PCM
  w.Number(1, 2);   // mono
  w.Number(rate, 4);
  w.Number(rate * BytesPerSample, 4);  // bytes a second
  w.Number(BytesPerSample, 2);         // bytes a frame
  w.Number(16, 2);                     // bits a sample
  w.Tag("data");
  w.Number(dataBytes, 4);
  return w.block();
}

}  // namespace

WavFile::WavFile(const std::string& path, int sampleRate)
    // Without a rate there is nothing to write: no file is made.
    : file_(sampleRate > 0 ? path : std::string(), OutputFile::Mode::Replace),
      sampleRate_(sampleRate) {
  if (sampleRate <= 0) {
    ok_ = false;
    return;
  }
  // The sizes stay 0 until Close() knows them.
  const HeaderBlock header = Header(0, sampleRate);
  file_.Write({header.data(), header.size()});
}

WavFile::~WavFile() = default;

std::string WavFile::error() const {
  if (sampleRate_ <= 0) return "cannot write a WAV file without a sample rate";
  if (!file_.error().empty()) return file_.error();
  if (!ok_) return "cannot write " + file_.path() + ": too long for a WAV file";
  return {};
}

void WavFile::Write(std::span<const float> samples) {
  if (!ok()) return;
  if (samples.size() > MaxSamples - samples_) {
    samples = samples.first(static_cast<size_t>(MaxSamples - samples_));
    ok_ = false;  // the rest cannot be told in the header
  }
  bytes_.resize(samples.size() * BytesPerSample);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto pcm = static_cast<uint16_t>(ToPcm(samples[i]));
    bytes_[2 * i] = static_cast<char>(pcm & 0xFF);
    bytes_[2 * i + 1] = static_cast<char>(pcm >> 8);
  }
  file_.Write({bytes_.data(), bytes_.size()});
  samples_ += samples.size();
}

bool WavFile::Close() {
  if (ok_) {
    const HeaderBlock header = Header(samples_, sampleRate_);
    if (file_.SeekToStart()) file_.Write({header.data(), header.size()});
  }
  return file_.Close() && ok_;
}

bool WriteWav(const std::string& path, std::span<const float> samples, int sampleRate) {
  if (samples.size() > MaxSamples) return false;
  WavFile file(path, sampleRate);
  file.Write(samples);
  return file.Close();
}

SpeakerRecording::SpeakerRecording(Speaker& speaker, const std::string& path, int sampleRate)
    : speaker_(speaker),
      reader_(speaker.timeline.AddReader()),
      next_(speaker.timeline.FirstIndex()),
      sampleRate_(sampleRate),
      file_(path, sampleRate),
      synth_(sampleRate),
      block_(BlockSamples) {}

SpeakerRecording::~SpeakerRecording() { speaker_.timeline.RemoveReader(reader_); }

int64_t SpeakerRecording::SampleAt(uint64_t cycle) const {
  return static_cast<int64_t>(static_cast<unsigned __int128>(cycle) * sampleRate_ / PitHz);
}

void SpeakerRecording::TakeNewEntries() {
  const ToneTimeline& timeline = speaker_.timeline;
  for (uint64_t i = std::max(next_, timeline.FirstIndex()); i < timeline.size(); ++i) {
    const ToneSegment& s = timeline[i];
    const SynthTone tone{SampleAt(s.startCycle), SampleAt(s.endCycle), s.freqHz};
    if (tone.endSample <= tone.startSample) continue;  // too short to be heard
    synth_.Add(tone);
    lastEnd_ = std::max(lastEnd_, tone.endSample);
  }
  next_ = timeline.size();
  speaker_.timeline.Took(reader_, next_);
}

void SpeakerRecording::RenderTo(int64_t sample) {
  // A file that failed keeps failing: no use rendering for it.
  while (file_.ok() && synth_.Position() < sample) {
    const auto count =
        static_cast<size_t>(std::min<int64_t>(sample - synth_.Position(), BlockSamples));
    const std::span<float> block(block_.data(), count);
    synth_.Render(block);
    file_.Write(block);
  }
}

void SpeakerRecording::RenderUntil(uint64_t cycle) {
  TakeNewEntries();
  RenderTo(SampleAt(cycle));
}

bool SpeakerRecording::Finish(uint64_t endCycle) {
  TakeNewEntries();
  RenderTo(std::max(SampleAt(endCycle), lastEnd_) + TailSamples());
  return file_.Close();
}
