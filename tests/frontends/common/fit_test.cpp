#include "common/fit.h"

#include <gtest/gtest.h>

namespace {

using frontends::Rect;

TEST(FitTest, GivenAreasWhenFittedThenTheLargestWholeMultipleOf320By240CentredElseTheLargest4To3) {
  struct Case {
    int width, height;
    Rect fit;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},          // exactly twice
      {1920, 1080, {320, 60, 1280, 960}},    // four times: 1080 holds 4 x 240, not 5
      {1366, 768, {203, 24, 960, 720}},      // three times
      {1280, 1024, {0, 32, 1280, 960}},      // four times, letterboxed
      {200, 100, {33, 0, 133, 100}},         // under 320 x 240, wider than 4:3
      {300, 400, {0, 87, 300, 225}},         // under 320 x 240, taller than 4:3
  };
  for (const Case& c : cases) {
    const Rect got = frontends::FitPicture(c.width, c.height);
    EXPECT_EQ(got.x, c.fit.x) << c.width << "x" << c.height;
    EXPECT_EQ(got.y, c.fit.y) << c.width << "x" << c.height;
    EXPECT_EQ(got.width, c.fit.width) << c.width << "x" << c.height;
    EXPECT_EQ(got.height, c.fit.height) << c.width << "x" << c.height;
  }
}

}  // namespace
