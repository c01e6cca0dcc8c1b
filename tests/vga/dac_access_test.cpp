/*
 * Checks that colours written to the DAC read back unchanged, that setting entry 255 leaves the
 * text colours alone, and that a retrace wait lasts until the next frame. Besides the access
 * functions it looks at the registers and clock of the global machine.
 */
#include <gtest/gtest.h>

#include "support/pc_fixture.h"
#include "vga/dac_access.h"

namespace {

class DacAccessTest : public testing_support::PcFixture {};

TEST_F(DacAccessTest, GivenEveryEntryAndIntensityWhenSetThenReadBackUnchanged) {
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i & 63);
    vga::SetDacEntry(static_cast<std::uint8_t>(i), v, static_cast<std::uint8_t>(63 - v),
                     static_cast<std::uint8_t>((v * 7) & 63));
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 256; ++i) {
      // 99 lies above the expected range of 0 to 63, so a component that is not filled in fails.
      // Entry 10 expects 10, 53 and 70 & 63 = 6.
      std::uint8_t r = 99, g = 99, b = 99;
      vga::ReadDacEntry(static_cast<std::uint8_t>(i), r, g, b);
      const auto v = static_cast<std::uint8_t>(i & 63);
      ASSERT_EQ(r, v);
      ASSERT_EQ(g, 63 - v);
      ASSERT_EQ(b, (v * 7) & 63);
    }
  }
}

TEST_F(DacAccessTest, GivenEntry255WhenSetInTextModeThenTextColoursUnchanged) {
  platform::SetVideoMode(platform::VideoMode::Text03h);
  const auto before = platform::g_pc.dac.registers;
  vga::SetDacEntry(255, 63, 63, 63);
  for (int colour = 0; colour < 16; ++colour) {
    const int entry = platform::TextColourDacEntry(colour);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(platform::g_pc.dac.registers[entry * 3 + c], before[entry * 3 + c]);
  }
}

TEST_F(DacAccessTest, GivenConsecutiveWaitsWhenCountedThenEachIsOneFrame) {
  // Start part-way through a frame, as after other work.
  platform::Spend(platform::kFramePeriodTicks / 3);
  for (int n = 1; n <= 70; ++n) vga::WaitVerticalRetrace();
  // The first wait covers the remaining two thirds of a frame and ends at frame 1, so the
  // seventieth ends at frame 70.
  EXPECT_EQ(platform::g_pc.clock.now / platform::kFramePeriodTicks, 70);
  EXPECT_EQ(sink.frame_times.size(), 70u);
}

}  // namespace
