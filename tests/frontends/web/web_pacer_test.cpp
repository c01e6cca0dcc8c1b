#include "web/web_pacer.h"

#include <gtest/gtest.h>

namespace {

using platform::kFramePeriodTicks;

// 800 x 449 dots at 25.175 MHz.
constexpr double kFramePeriodMs = 359.2 / 25.175;

TEST(WebPacerTest, GivenTheFirstFrameWhenPacedThenItIsDueAtOnceAndLaterFramesFollowTheMonitor) {
  frontends::WebPacer pacer;
  EXPECT_DOUBLE_EQ(pacer.DueMs(5 * kFramePeriodTicks, 1000.0), 1000.0);
  EXPECT_NEAR(pacer.DueMs(6 * kFramePeriodTicks, 1001.0), 1000.0 + kFramePeriodMs, 1e-9);
  // An hour of frames later the due instant has not drifted.
  const platform::Ticks hour_frames = 3600 * 70;
  EXPECT_NEAR(pacer.DueMs((5 + hour_frames) * kFramePeriodTicks, 1000.0 + hour_frames * kFramePeriodMs - 1.0),
              1000.0 + static_cast<double>(hour_frames) * kFramePeriodMs, 1e-6);
}

TEST(WebPacerTest, GivenAPageThatFellBehindOrPausedWhenPacedThenItResumesFromNowWithoutCatchingUp) {
  frontends::WebPacer pacer;
  pacer.DueMs(0, 0.0);
  // 200 ms behind: still within reach, so the frame keeps its instant.
  EXPECT_NEAR(pacer.DueMs(10 * kFramePeriodTicks, 10 * kFramePeriodMs + 200.0), 10 * kFramePeriodMs, 1e-9);
  // 300 ms behind: re-anchored where it stands.
  EXPECT_DOUBLE_EQ(pacer.DueMs(20 * kFramePeriodTicks, 20 * kFramePeriodMs + 300.0), 20 * kFramePeriodMs + 300.0);
  EXPECT_NEAR(pacer.DueMs(21 * kFramePeriodTicks, 0.0), 21 * kFramePeriodMs + 300.0, 1e-9);
  pacer.Reanchor(22 * kFramePeriodTicks, 60'000.0);
  EXPECT_NEAR(pacer.DueMs(23 * kFramePeriodTicks, 60'000.0), 60'000.0 + kFramePeriodMs, 1e-9);
}

}  // namespace
