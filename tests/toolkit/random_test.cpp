/*
 * Pins the random generator to exact values: a draw steps the global seed to seed * 08088405h + 1
 * in 32 bits, and the high word of the new seed modulo the bound is the number drawn.
 */
#include "driver/driver.h"
#include "toolkit/random.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc.h"

namespace {

class RandomTest : public testing::Test {
 protected:
  void SetUp() override {
    driver::PowerOn({});
  }
};

// No seed is set here, so the sequence relies on PowerOn leaving it at 0. In the second draw the
// high word is 0808h = 2056, and 2056 mod 63 = 40.
TEST_F(RandomTest, GivenSeedZeroWhenDrawingBelow63ThenTheFixedSequenceComes) {
  struct Draw {
    std::uint16_t value;
    std::uint32_t seed;
  };
  const Draw expected[] = {{0, 0x00000001}, {40, 0x08088406}, {44, 0xDC6DAC1F},
                           {46, 0x33DC589C}, {57, 0x45DE2B0D}, {43, 0xABF18B42}};
  for (const Draw& d : expected) {
    EXPECT_EQ(toolkit::RandomBelow(63), d.value);
    EXPECT_EQ(toolkit::RandomSeed, d.seed);
  }
}

TEST_F(RandomTest, GivenBoundOneOrZeroWhenDrawingThenZeroAndSeedStillAdvances) {
  toolkit::RandomSeed = 0x12345678;
  for (std::uint16_t n : {std::uint16_t{1}, std::uint16_t{0}}) {
    const std::uint32_t before = toolkit::RandomSeed;
    // A bound of 0 has to give 0 and not divide by zero.
    EXPECT_EQ(toolkit::RandomBelow(n), 0);
    EXPECT_EQ(toolkit::RandomSeed, before * 0x08088405u + 1u);
  }
}

TEST_F(RandomTest, GivenBoundThreeWhenDrawnManyTimesThenEveryStepOfTheWalkAppears) {
  int seen[3] = {};
  for (int i = 0; i < 300; ++i) {
    const int step = toolkit::RandomBelow(3) - 1;
    ASSERT_GE(step, -1);
    ASSERT_LE(step, 1);
    ++seen[step + 1];
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

TEST_F(RandomTest, GivenFixedClockWhenSeedingThenTimeWordsFormTheSeed) {
  platform::PcConfig config;
  config.fixed_clock = platform::TimeOfDay{13, 45, 27, 91};
  // Powers on again, since the fixture's PowerOn had no fixed clock. 13:45 gives the word 0D2Dh
  // and 27.91 seconds 1B5Bh.
  driver::PowerOn(config);
  toolkit::SeedFromClock();
  // Low word hour:minute, high word second:hundredths.
  EXPECT_EQ(toolkit::RandomSeed, 0x1B5B0D2Du);
}

}  // namespace
