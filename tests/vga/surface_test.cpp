/*
 * Pins down how drawing behaves at the edges of a surface of 320 x 200 one-byte pixels. The tests
 * draw through the vga functions and then look at the plane's bytes directly, so a wrong offset
 * shows as well as a wrong colour. Counting a colour over the plane also catches stray writes that
 * a look at single pixels would miss.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/pc_fixture.h"
#include "vga/surface.h"

namespace {

using vga::DisplaySurface;

class SurfaceTest : public testing_support::PcFixture {
 protected:
  std::uint8_t* plane = DisplaySurface.plane;
  int CountOf(std::uint8_t colour) const {
    return static_cast<int>(std::count(plane, plane + platform::kPlaneBytes, colour));
  }
};

TEST_F(SurfaceTest, GivenRowTableWhenBuiltThenEveryRowStartsAtYTimes320) {
  EXPECT_EQ(vga::RowOffsets[0], 0);
  EXPECT_EQ(vga::RowOffsets[1], 320);
  EXPECT_EQ(vga::RowOffsets[199], 63680);
}

TEST_F(SurfaceTest, GivenFillWhenDoneThenExactlyThePlaneChanges) {
  vga::FillSurface(DisplaySurface, 7);
  EXPECT_EQ(CountOf(7), 64000);
  // Offset 64000 is the first one past 320 x 200 pixels.
  EXPECT_EQ(platform::g_pc.display.plane[64000], 0) << "nothing beyond the plane";
}

TEST_F(SurfaceTest, GivenSpansWhenDrawnThenExactlyX1ToX2MinusOneStored) {
  struct Case {
    std::int16_t x1, x2, y;
    int first, count;
  };
  // x2 is exclusive: 10..111 stores 101 pixels and 5..5 none. The last case runs past its row:
  // offsets 300 to 339 are set, the last 20 of them in row 1.
  const Case cases[] = {
      {5, 5, 3, 0, 0},           {5, 6, 3, 3 * 320 + 5, 1},      {0, 320, 7, 7 * 320, 320},
      {10, 111, 9, 9 * 320 + 10, 101}, {10, 110, 9, 9 * 320 + 10, 100}, {300, 340, 0, 300, 40},
  };
  for (const Case& c : cases) {
    vga::FillSurface(DisplaySurface, 0);
    vga::DrawHorizontalSpan(c.x1, c.x2, c.y, 9, DisplaySurface);
    EXPECT_EQ(CountOf(9), c.count) << c.x1 << ".." << c.x2;
    if (c.count > 0) {
      EXPECT_EQ(plane[c.first], 9);
      EXPECT_EQ(plane[c.first + c.count - 1], 9);
      EXPECT_EQ(plane[c.first + c.count], 0);
      if (c.first > 0) {
        EXPECT_EQ(plane[c.first - 1], 0);
      }
    }
  }
}

TEST_F(SurfaceTest, GivenColumnsPastTheRowWhenPlottedThenLinearOffsetUsed) {
  vga::PlotPixel(319, 4, 1, DisplaySurface);
  // 5 * 320 + 320 = 1920, which is column 0 of row 6.
  vga::PlotPixel(320, 5, 2, DisplaySurface);
  // 8 * 320 - 1 = 2559, which is column 319 of row 7.
  vga::PlotPixel(-1, 8, 3, DisplaySurface);
  EXPECT_EQ(plane[4 * 320 + 319], 1);
  EXPECT_EQ(plane[6 * 320 + 0], 2);
  EXPECT_EQ(plane[7 * 320 + 319], 3);
  EXPECT_EQ(vga::ReadPixel(0, 6, DisplaySurface), 2);
}

TEST_F(SurfaceTest, GivenRowsOutsideThePlaneWhenPlottedThenNothingStored) {
  vga::PlotPixel(10, 200, 5, DisplaySurface);
  vga::PlotPixel(10, -1, 5, DisplaySurface);
  EXPECT_EQ(CountOf(5), 0);
  EXPECT_EQ(vga::ReadPixel(10, 250, DisplaySurface), 0);
}

TEST_F(SurfaceTest, GivenBackBufferWhenCopiedThenScreenEqualsItAndItIsUnchanged) {
  vga::CreateBackBuffer();
  vga::FillSurface(vga::BackBuffer, 0);
  for (std::int16_t i = 0; i < 200; ++i) vga::PlotPixel(i, i, static_cast<std::uint8_t>(i + 1), vga::BackBuffer);
  // The screen has to differ from the back buffer beforehand, or the comparison would pass without
  // a copy.
  vga::FillSurface(DisplaySurface, 99);
  vga::CopySurface(vga::BackBuffer, DisplaySurface);
  EXPECT_TRUE(std::equal(plane, plane + 64000, vga::BackBuffer.plane));
  EXPECT_EQ(vga::ReadPixel(150, 150, vga::BackBuffer), 151);
  EXPECT_NE(vga::BackBuffer, DisplaySurface);
  // EXPECT failures do not end the test, so the release is reached even after one.
  vga::ReleaseBackBuffer();
}

}  // namespace
