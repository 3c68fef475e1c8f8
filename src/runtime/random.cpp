#include "runtime/random.h"

#include <bit>

#include "pc/machine.h"

namespace {
constexpr uint32_t StateMask = 0xFFFFFF;  // 24 bits
constexpr uint32_t Multiplier = 0xFD43FD;
constexpr uint32_t Increment = 0xC39EC3;
constexpr float StateRange = 16777216.0f;  // 2^24
}  // namespace

// Only the top 32 bits of the seed count: the sign, exponent and high mantissa bits, folded
// into bits 8-23. Bits 0-7 survive from the last draw, which is all that tells apart two
// seeds taken in the same tick.
void Randomize(Machine& m, double seed) {
  const auto bits = std::bit_cast<uint64_t>(seed);
  const auto folded = static_cast<uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
  m.random.state = (folded << 8) | (m.random.state & 0xFF);
}

float Random(Machine& m) {
  m.random.state = (m.random.state * Multiplier + Increment) & StateMask;
  return static_cast<float>(m.random.state) / StateRange;
}
