/*
 * Checks the random number generator, whose whole memory is one 24-bit state in the Machine, and
 * the seeding that mixes a double into it. Random advances the state and returns a fraction;
 * Randomize replaces the upper 16 bits and keeps the low 8.
 */
#include "runtime/random.h"

#include <gtest/gtest.h>

#include "pc/clock.h"
#include "pc/machine.h"
#include "runtime/timer.h"

namespace {

TEST(Random, StartsWithTheKnownSequence) {
  Machine m;
  EXPECT_NEAR(Random(m), 0.7055475, 5e-8);
  EXPECT_NEAR(Random(m), 0.5334240, 5e-8);
}

TEST(Random, StaysInTheUnitInterval) {
  Machine m;
  for (int i = 0; i < 100000; ++i) {
    const float r = Random(m);
    ASSERT_GE(r, 0.0f) << i;
    ASSERT_LT(r, 1.0f) << i;
    ASSERT_LT(m.random.state, 1u << 24) << i;
  }
}

// The top 32 bits of the double are split into two words that are XORed: 1 + 2^-20 starts with
// 3FF0 0001, giving 3FF1, and the old low byte EF stays behind it.
TEST(Randomize, FoldsTheTopBitsOfTheSeedIntoTheMiddleOfTheState) {
  struct Case {
    const char* name;
    double seed;
    uint32_t before, after;
  } const cases[] = {
      {"one", 1.0, 0x123456, 0x3FF056},  // 3FF0 ^ 0000
      {"minus two and a half", -2.5, 0x0000FF, 0xC004FF},
      {"second word counts", 1.0 + 0x1p-20, 0xABCDEF, 0x3FF1EF},
      {"low word ignored", 1.0 + 0x1p-40, 0xABCDEF, 0x3FF0EF},
      {"both words", 0x1.FFFFFp+1023, 0x000001, 0x801001},  // 7FEF ^ FFFF
      {"zero", 0.0, 0xFFFFFF, 0x0000FF},
  };
  for (const Case& c : cases) {
    Machine m;
    m.random.state = c.before;
    Randomize(m, c.seed);
    EXPECT_EQ(m.random.state, c.after) << c.name;
  }
}

TEST(Randomize, TwoDrawsInOneTickDifferOnlyThroughTheLowBits) {
  Machine m;
  m.clock.now = 700 * CyclesPerTick + 100;
  Randomize(m, ReadTimer(m));
  const uint32_t seeded = m.random.state;
  const float first = Random(m);
  const uint32_t lowBits = m.random.state & 0xFF;
  m.clock.now += 60000;  // still the same tick
  Randomize(m, ReadTimer(m));
  // The timer reads the same within a tick, so the upper bits repeat and only the low byte left by
  // the first draw differs.
  EXPECT_EQ(m.random.state >> 8, seeded >> 8);
  EXPECT_EQ(m.random.state & 0xFF, lowBits);
  EXPECT_NE(Random(m), first);

  // The same draw repeated from the same state is the same: nothing else feeds the generator.
  Machine again;
  again.clock.now = 700 * CyclesPerTick + 5000;
  Randomize(again, ReadTimer(again));
  EXPECT_EQ(Random(again), first);
}

TEST(Randomize, TheNextTickGivesANewSeed) {
  Machine m;
  m.clock.now = 700 * CyclesPerTick;
  Randomize(m, ReadTimer(m));
  const uint32_t seeded = m.random.state;
  m.clock.now += CyclesPerTick;
  Randomize(m, ReadTimer(m));
  EXPECT_NE(m.random.state >> 8, seeded >> 8);
}

}  // namespace
