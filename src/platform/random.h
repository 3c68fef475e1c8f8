/*
 * Declares a 24-bit random generator whose state Random advances with each draw.
 */
#pragma once
#include <cstdint>

struct Machine;

struct RandomGenerator {
  uint32_t state = 327680;  // 24 bits
};

void Randomize(Machine& m, double seed);
float Random(Machine& m);
