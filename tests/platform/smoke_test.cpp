/*
 * Checks that a reset PC starts at tick zero in text mode.
 */
#include <gtest/gtest.h>

#include "platform/pc.h"

TEST(PcTest, GivenFreshPcWhenResetThenClockIsAtZeroInTextMode) {
  platform::ResetPc();
  EXPECT_EQ(platform::g_pc.clock.now, 0);
  EXPECT_EQ(platform::g_pc.display.mode, platform::VideoMode::Text03h);
}
