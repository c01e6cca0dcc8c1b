/*
 * Checks capture, rotation and restoring of the palette by comparing the DAC registers, the
 * working palette that rotation shifts, and the saved one. SetUp loads the DAC with 256 distinct
 * colours before capturing, and the tests judge later states against those captured colours.
 * Rotation leaves DAC entry 0 alone while the whole-palette writes include it, so three tests put
 * a marker colour there.
 */
#include <gtest/gtest.h>

#include "support/pc_fixture.h"
#include "toolkit/palette.h"
#include "vga/dac_access.h"

namespace {

using toolkit::PaletteEntry;
using toolkit::SavedPalette;
using toolkit::WorkingPalette;

class PaletteTest : public testing_support::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    for (int i = 0; i < 256; ++i) {
      // Red holds the low six bits of i and green the high six, so no two entries match: entry 200
      // is (8, 50, 40).
      vga::SetDacEntry(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i & 63),
                       static_cast<std::uint8_t>(i >> 2), static_cast<std::uint8_t>((i * 5) & 63));
    }
    toolkit::CapturePalettes();
    captured = SavedPalette;
  }
  static bool Same(const PaletteEntry& a, const PaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
  PaletteEntry Dac(int i) const {
    const auto& r = platform::g_pc.dac.registers;
    return {r[3 * i], r[3 * i + 1], r[3 * i + 2]};
  }
  toolkit::Palette captured;
};

TEST_F(PaletteTest, GivenCaptureWhenDoneThenBothPalettesEqualTheDac) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_TRUE(Same(WorkingPalette[i], Dac(i)));
    EXPECT_TRUE(Same(SavedPalette[i], Dac(i)));
  }
}

TEST_F(PaletteTest, GivenOneRotationWhenDoneThenEntriesMoveDownAndDacEntryZeroKept) {
  vga::SetDacEntry(0, 1, 2, 3);
  toolkit::RotatePalette();
  EXPECT_TRUE(Same(WorkingPalette[0], captured[1]));
  EXPECT_TRUE(Same(WorkingPalette[254], captured[255]));
  EXPECT_TRUE(Same(WorkingPalette[255], captured[0]));
  EXPECT_TRUE(Same(Dac(0), PaletteEntry{1, 2, 3}));
  // Entry 255 wraps round to captured[0]; entry 0 is left out, as it keeps the marker.
  for (int i = 1; i < 256; ++i) EXPECT_TRUE(Same(Dac(i), captured[(i + 1) % 256])) << i;
}

TEST_F(PaletteTest, GivenRotationsWhenCountedThenEachTakesTwoRetracesAfterACallersWait) {
  const std::size_t frames_before = sink.frame_times.size();
  for (int n = 0; n < 10; ++n) {
    vga::WaitVerticalRetrace();
    toolkit::RotatePalette();
  }
  // A caller's wait and the rotation after it add two frames a round: 10 * 2 = 20.
  EXPECT_EQ(sink.frame_times.size() - frames_before, 20u);
}

TEST_F(PaletteTest, Given256RotationsWhenDoneThenWorkingPaletteBackToStart) {
  for (int n = 0; n < 256; ++n) toolkit::RotatePalette();
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(Same(WorkingPalette[i], captured[i]));
}

TEST_F(PaletteTest, GivenRotationsWhenSavedPaletteRestoredThenCapturedColoursIncludingEntryZero) {
  for (int n = 0; n < 37; ++n) toolkit::RotatePalette();
  // The marker makes a restore that skipped entry 0 fail, since captured[0] is (0, 0, 0).
  vga::SetDacEntry(0, 9, 9, 9);
  toolkit::RestoreSavedPalette();
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(Same(Dac(i), captured[i]));
}

TEST_F(PaletteTest, GivenWorkingPaletteWhenAppliedThenAll256EntriesWritten) {
  toolkit::RotatePalette();
  vga::SetDacEntry(0, 9, 9, 9);
  toolkit::ApplyWorkingPalette();
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(Same(Dac(i), WorkingPalette[i]));
}

}  // namespace
