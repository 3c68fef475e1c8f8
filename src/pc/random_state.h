#pragma once
#include <cstdint>

// The random generator's state, which the machine carries (see runtime/random.h).
struct RandomGenerator {
  uint32_t state = 327680;  // 24 bits
};
