#pragma once
// The game's sound as the two hosts leave it: SDL's disk driver writes the window's device
// stream as it is (32-bit floats, mono, 48000 Hz: what the window asks the device for), the
// headless host writes a 16-bit mono WAV at its own rate. The disk driver starts its stream when
// the device opens, writes nothing while the device rests in a silence and runs at its own pace,
// not quite real time; a busy machine feeds it late besides. So the two are compared tone by
// tone: each tone found in both, in the same order, of the same length, with the same wave.
// When each tone starts is held against the other host's in emulated time, from the tone logs
// both write (ToneLog).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace e2e {

struct Sound {
  std::vector<float> samples;
  int rate = 0;
};

inline constexpr int WindowAudioRate = 48000;

inline std::optional<Sound> ReadDiskAudio(const std::string& path) {
  const std::string bytes = ReadText(path);
  if (bytes.empty() || bytes.size() % sizeof(float) != 0) return std::nullopt;
  Sound s;
  s.rate = WindowAudioRate;
  s.samples.resize(bytes.size() / sizeof(float));
  std::memcpy(s.samples.data(), bytes.data(), bytes.size());
  return s;
}

inline uint32_t LittleEndian(const std::string& b, size_t at, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// A 16-bit mono PCM WAV, chunk by chunk.
inline std::optional<Sound> ReadWav(const std::string& path) {
  const std::string b = ReadText(path);
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    return std::nullopt;
  Sound s;
  bool pcm16Mono = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string tag = b.substr(at, 4);
    const size_t size = LittleEndian(b, at + 4, 4);
    const size_t body = at + 8;
    if (body + size > b.size()) return std::nullopt;
    if (tag == "fmt " && size >= 16) {
      pcm16Mono = LittleEndian(b, body, 2) == 1 && LittleEndian(b, body + 2, 2) == 1 &&
                  LittleEndian(b, body + 14, 2) == 16;
      s.rate = static_cast<int>(LittleEndian(b, body + 4, 4));
    } else if (tag == "data" && pcm16Mono) {
      for (size_t i = 0; i + 1 < size; i += 2)
        s.samples.push_back(static_cast<int16_t>(LittleEndian(b, body + i, 2)) / 32767.0f);
      return s;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

struct Tone {
  int64_t first = 0, end = 0;  // samples, end exclusive
  double StartSeconds(const Sound& s) const { return static_cast<double>(first) / s.rate; }
  double LengthSeconds(const Sound& s) const { return static_cast<double>(end - first) / s.rate; }
};

// Stretches of sound: louder than a whisper, with no gap longer than a few milliseconds (the
// lowest tones cross zero slowly but never rest there that long).
inline std::vector<Tone> FindTones(const Sound& s) {
  constexpr float Loud = 0.02f;
  const int64_t gap = s.rate * 3 / 1000;
  std::vector<Tone> tones;
  for (int64_t i = 0; i < static_cast<int64_t>(s.samples.size()); ++i) {
    if (std::fabs(s.samples[static_cast<size_t>(i)]) < Loud) continue;
    if (!tones.empty() && i - tones.back().end <= gap)
      tones.back().end = i + 1;
    else
      tones.push_back({i, i + 1});
  }
  return tones;
}

// The tone's pitch from its zero crossings: two a period.
inline double PitchHz(const Sound& s, const Tone& t) {
  int crossings = 0;
  int64_t firstCross = -1, lastCross = -1;
  for (int64_t i = t.first + 1; i < t.end; ++i) {
    const float a = s.samples[static_cast<size_t>(i - 1)], b = s.samples[static_cast<size_t>(i)];
    if ((a < 0) != (b < 0)) {
      if (firstCross < 0) firstCross = i;
      lastCross = i;
      ++crossings;
    }
  }
  if (crossings < 3) return 0;
  return (crossings - 1) / 2.0 * s.rate / static_cast<double>(lastCross - firstCross);
}

// How alike two stretches of wave are: `a` against `b` from `bOffset` seconds into it,
// resampled to a's rate, correlated at the best of a few samples' shift (1: the same wave).
inline double Likeness(const Sound& a, const Tone& ta, const Sound& b, const Tone& tb,
                       double bOffset = 0) {
  const double bFirst = static_cast<double>(tb.first) + bOffset * b.rate;
  const auto length = std::min<int64_t>(
      ta.end - ta.first,
      static_cast<int64_t>((static_cast<double>(tb.end) - bFirst) * a.rate / b.rate));
  if (length < 8) return 0;
  auto bAt = [&](double i) {
    const double at = bFirst + i * b.rate / a.rate;
    const auto k = static_cast<int64_t>(std::floor(at));
    if (k < 0 || k + 1 >= static_cast<int64_t>(b.samples.size())) return 0.0;
    const double f = at - static_cast<double>(k);
    return (1 - f) * b.samples[static_cast<size_t>(k)] + f * b.samples[static_cast<size_t>(k + 1)];
  };
  double best = -1;
  for (int shift = -3; shift <= 3; ++shift) {
    double ab = 0, aa = 0, bb = 0;
    for (int64_t i = 0; i < length; ++i) {
      const int64_t ai = ta.first + i + shift;
      if (ai < 0 || ai >= static_cast<int64_t>(a.samples.size())) continue;
      const double x = a.samples[static_cast<size_t>(ai)], y = bAt(static_cast<double>(i));
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

// Everything that differs between the window's sound and the headless one, a line each;
// empty when they agree. Where the tones fall in real time is no part of it: see ReadToneLog.
//
// A tone that reaches the device late (the host was not scheduled in time) starts at the next
// sample not yet played and keeps its length, so under load a run of tones can come out of the
// window in pieces with gaps between them. Each headless tone is therefore matched by one or
// more window pieces that add up to its length.
inline std::vector<std::string> CompareSounds(const Sound& window, const Sound& headless) {
  constexpr double LengthTolerance = 0.00025;  // seconds: a few samples at either rate
  std::vector<std::string> problems;
  const auto w = FindTones(window), h = FindTones(headless);
  if (h.empty()) problems.push_back("the headless run played nothing");

  std::vector<std::vector<size_t>> pieces(h.size());
  size_t next = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    const std::string name = "tone " + std::to_string(i + 1) + " (headless at " +
                             std::to_string(h[i].StartSeconds(headless)) + " s): ";
    if (next >= w.size()) {
      problems.push_back(name + "missing in the window");
      return problems;
    }
    const double want = h[i].LengthSeconds(headless);
    double have = 0;
    do {
      have += w[next].LengthSeconds(window);
      pieces[i].push_back(next++);
    } while (have < want - LengthTolerance && next < w.size());
    const double tolerance = LengthTolerance * static_cast<double>(pieces[i].size());
    if (std::fabs(have - want) > tolerance)
      problems.push_back(name + "lasts " + std::to_string(have * 1000) + " ms in the window, " +
                         std::to_string(want * 1000) + " ms headless");
  }
  if (next < w.size())
    problems.push_back("the window played " + std::to_string(w.size() - next) +
                       " more tones, the first at " + std::to_string(w[next].StartSeconds(window)) +
                       " s");
  if (!problems.empty()) return problems;

  for (size_t i = 0; i < h.size(); ++i) {
    const std::string name = "tone " + std::to_string(i + 1) + " (headless at " +
                             std::to_string(h[i].StartSeconds(headless)) + " s): ";
    if (pieces[i].size() == 1) {
      const double pw = PitchHz(window, w[pieces[i][0]]), ph = PitchHz(headless, h[i]);
      if (std::fabs(pw - ph) > 0.02 * std::max(pw, ph))
        problems.push_back(name + "pitch " + std::to_string(pw) + " Hz in the window, " +
                           std::to_string(ph) + " Hz headless");
    }
    double into = 0;
    for (const size_t k : pieces[i]) {
      const double like = Likeness(window, w[k], headless, h[i], into);
      if (like < 0.95)
        problems.push_back(name + "its wave differs " + std::to_string(into * 1000) +
                           " ms in (correlation " + std::to_string(like) + ")");
      into += w[k].LengthSeconds(window);
    }
  }
  return problems;
}

// The entries of a tone log (ToneLog: "START_CYCLE END_CYCLE FREQ_HZ" a line), its heading
// left out; none when there is no such file.
inline std::optional<std::vector<std::string>> ReadToneLog(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<std::string> entries;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') entries.push_back(line);
  return entries;
}

// How many entries of a tone log sound (a rest's frequency is 0).
inline size_t SoundingEntries(const std::vector<std::string>& entries) {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) {
    return e.size() < 2 || e.compare(e.size() - 2, 2, " 0") != 0;
  }));
}

// Where two tone logs part, or "" when they are the same: the emulated time of each tone is the
// session's own and must be exact, however late the device played it.
inline std::string ToneLogsPart(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(the end)", y = i < b.size() ? b[i] : "(the end)";
    if (x != y)
      return "entry " + std::to_string(i + 1) + " of " + std::to_string(a.size()) + ": \"" + x +
             "\" against \"" + y + "\"";
  }
  return {};
}

}  // namespace e2e
