/*
 * Checks line drawing by clearing the display surface, drawing in colour 1 and collecting the
 * pixels that are no longer 0. The collection goes by rows and then columns, whatever direction
 * the line was drawn in, so expected points must be listed that way.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "support/pc_fixture.h"
#include "vga/line.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

class LineTest : public testing_support::PcFixture {
 protected:
  // The pixels a line sets, in plotting order, found by numbering the stores.
  Points Draw(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    vga::FillSurface(vga::DisplaySurface, 0);
    vga::DrawLine(x1, y1, x2, y2, 1, vga::DisplaySurface);
    Points points;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (vga::DisplaySurface.plane[y * 320 + x] != 0) points.emplace_back(x, y);
      }
    }
    return points;
  }
};

TEST_F(LineTest, GivenEndPointsWhenDrawnThenPixelsAsTheAccumulatorChooses) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    Points pixels;  // sorted by row, then column
  };
  // The last two cases join the same points in opposite directions and differ, as a row exactly
  // halfway goes toward the end point. From (0, 0), x = 1 lies at 0.5 and takes row 1; from (6,
  // 3), x = 5 lies at 2.5 and takes row 2.
  const std::vector<Case> cases = {
      {3, 3, 3, 3, {{3, 3}}},
      {0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {0, 0, 6, 3, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}}},
      {6, 3, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Draw(c.x1, c.y1, c.x2, c.y2), c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST_F(LineTest, GivenStraightLinesWhenDrawnThenPlainRunsBothEndsIncluded) {
  const Points vertical = Draw(10, 5, 10, 105);
  ASSERT_EQ(vertical.size(), 101u);
  EXPECT_EQ(vertical.front(), std::make_pair(10, 5));
  EXPECT_EQ(vertical.back(), std::make_pair(10, 105));
  // Drawn from right to left, yet the front is x = 0, because Draw scans a row from the left.
  const Points horizontal = Draw(10, 10, 0, 10);
  ASSERT_EQ(horizontal.size(), 11u);
  EXPECT_EQ(horizontal.front(), std::make_pair(0, 10));
}

TEST_F(LineTest, GivenManyDirectionsWhenDrawnThenPixelCountIsLongerAxisPlusOne) {
  // Steps of 3 take dx from -2 to 1, past 0, while dy does reach 0. With dx -17 and dy 8 the count
  // is 17 + 1 = 18.
  for (std::int16_t dx = -20; dx <= 20; dx += 3) {
    for (std::int16_t dy = -20; dy <= 20; dy += 4) {
      const auto pixels = Draw(100, 100, static_cast<std::int16_t>(100 + dx), static_cast<std::int16_t>(100 + dy));
      EXPECT_EQ(static_cast<int>(pixels.size()), std::max(std::abs(dx), std::abs(dy)) + 1) << dx << "," << dy;
    }
  }
}

TEST_F(LineTest, GivenRealsWhenSignTakenThenOneOfThree) {
  // -32768 is the lowest 16-bit integer, whose magnitude does not fit the same type.
  EXPECT_EQ(vga::SignOf(arith::Real48::FromInt(-32768)), -1);
  EXPECT_EQ(vga::SignOf(arith::Real48::FromInt(0)), 0);
  EXPECT_EQ(vga::SignOf(arith::Real48::FromInt(1)), 1);
}

}  // namespace
