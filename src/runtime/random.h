/*
 * Reseeds and steps the 24-bit generator state kept in Machine.
 */
#pragma once
#include <cstdint>

struct Machine;

void Randomize(Machine& m, double seed);
/* Steps first, then returns state / 2^24: 0 or more, below 1. */
float Random(Machine& m);
