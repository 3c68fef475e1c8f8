/*
 * Builds the complete WAV file in memory, a 44-byte header followed by the converted samples, and
 * then writes it in one go. Sizes are checked first, since the header stores them in 32 bits.
 */
#include "platform/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <vector>

namespace {

void PutLittleEndian(std::vector<char>& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The array's fifth char is the terminator, which is left out.
void PutTag(std::vector<char>& bytes, const char (&tag)[5]) {
  bytes.insert(bytes.end(), tag, tag + 4);
}

int16_t ToPcm(float sample) {
  // std::clamp would let a NaN through, and std::lround has no defined result for one.
  if (std::isnan(sample)) return 0;
  // The scale is symmetric: -1 becomes -32767, and 0.5 rounds to 16384.
  return static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

bool WriteWav(const std::string& path, std::span<const float> samples, int sampleRate) {
  constexpr uint32_t HeaderBytes = 44;
  constexpr uint16_t BytesPerSample = 2;
  // Dividing the limit avoids overflow in the test itself.
  if (sampleRate <= 0 ||
      samples.size() > (std::numeric_limits<uint32_t>::max() - HeaderBytes) / BytesPerSample) {
    return false;
  }
  const auto dataBytes = static_cast<uint32_t>(samples.size() * BytesPerSample);
  const auto rate = static_cast<uint32_t>(sampleRate);

  std::vector<char> bytes;
  bytes.reserve(HeaderBytes + dataBytes);
  PutTag(bytes, "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 100 samples give 36 + 200 = 236.
  PutLittleEndian(bytes, HeaderBytes - 8 + dataBytes, 4);
  PutTag(bytes, "WAVE");
  PutTag(bytes, "fmt ");
  PutLittleEndian(bytes, 16, 4);  // size of the format block
  PutLittleEndian(bytes, 1, 2);   // PCM
  PutLittleEndian(bytes, 1, 2);   // mono
  PutLittleEndian(bytes, rate, 4);
  PutLittleEndian(bytes, rate * BytesPerSample, 4);  // bytes a second
  PutLittleEndian(bytes, BytesPerSample, 2);         // bytes a frame
  PutLittleEndian(bytes, 16, 2);                     // bits a sample
  PutTag(bytes, "data");
  PutLittleEndian(bytes, dataBytes, 4);
  for (float sample : samples) {
    PutLittleEndian(bytes, static_cast<uint16_t>(ToPcm(sample)), 2);
  }

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a late write failure shows in the state returned below.
  file.close();
  return static_cast<bool>(file);
}
