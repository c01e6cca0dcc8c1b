/*
 * Plays the random walk scene on screens filled with different colours and follows the walker plot
 * by plot. TrailSink compares each frame with its shadow copy of the screen, finds the pixel that
 * changed and counts wrong colours, lost plots and edge crossings. SetUp runs the whole scene, and
 * the tests then read those counters and the clock.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/pc.h"
#include "scenes/scenes.h"
#include "support/pc_fixture.h"
#include "vga/surface.h"

namespace {

using platform::kFramePeriodTicks;

struct Position {
  int x = 0;
  int y = 0;
};

// Every pixel store costs one frame period, so a frame is taken just before
// each plot and shows the plot before it. The sink follows the walker: the
// one pixel that changed since the last frame must be on the torus around
// the last plot.
class TrailSink : public platform::FrameSink {
 public:
  platform::Verdict OnFrame(const platform::Frame& frame) override {
    // Nothing has been plotted yet in the first frame, so it becomes the shadow that later frames
    // are compared with.
    if (frame.index == 1) {
      shadow.assign(frame.pixels, frame.pixels + 64000);
      return platform::Verdict::GoOn();
    }
    Follow(frame.pixels);
    return platform::Verdict::GoOn();
  }

  void Follow(const std::uint8_t* pixels) {
    int found = 0;
    Position at;
    const int reach = plots == 0 ? 0 : 1;  // the first plot is on (0, 0)
    for (int dy = -reach; dy <= reach; ++dy) {
      for (int dx = -reach; dx <= reach; ++dx) {
        const Position p{(last.x + dx + 320) % 320, (last.y + dy + 200) % 200};
        if (pixels[p.y * 320 + p.x] == shadow[p.y * 320 + p.x]) continue;
        ++found;
        at = p;
      }
    }
    // The colour rule never leaves a pixel as it was, so a proper plot shows as exactly one
    // change. Anything else counts as lost, and shadow and last stay at the last plot that was
    // found.
    if (found != 1) {
      ++lost;
      return;
    }
    const std::uint8_t before = shadow[at.y * 320 + at.x];
    const std::uint8_t after = pixels[at.y * 320 + at.x];
    const int expected = before < 64 ? 64 : (before + 1) & 0xFF;
    if (after != expected) ++wrong_colours;
    if (before == 0 && after == 64 && plots > 0) ++zero_to_64;
    if (plots == 0) first_plot = after;
    wraps_right += last.x == 319 && at.x == 0;
    wraps_left += last.x == 0 && at.x == 319;
    wraps_down += last.y == 199 && at.y == 0;
    wraps_up += last.y == 0 && at.y == 199;
    shadow[at.y * 320 + at.x] = after;
    last = at;
    ++plots;
  }

  std::vector<std::uint8_t> shadow;
  Position last;
  int plots = 0;
  int lost = 0;
  int wrong_colours = 0;
  int zero_to_64 = 0;
  int first_plot = -1;
  int wraps_right = 0, wraps_left = 0, wraps_down = 0, wraps_up = 0;
};

class RandomWalkTest : public testing_support::PcFixture, public ::testing::WithParamInterface<int> {
 protected:
  void Configure(platform::PcConfig& config) override {
    config.costs = platform::CostTable{};
    config.costs[platform::Cost::PixelStore] = kFramePeriodTicks;
    config.costs[platform::Cost::RandomDraw] = 1;
    config.sink = &trail;
  }
  void SetUp() override {
    PcFixture::SetUp();
    vga::EnterGraphicsMode();
    std::memset(platform::g_pc.display.plane.data(), GetParam(), 64000);
    scenes::RandomWalkScene();
    // No store follows the last plot, so no frame shows it; it is read from the screen directly.
    trail.Follow(platform::g_pc.display.plane.data());
  }
  TrailSink trail;
};

TEST_P(RandomWalkTest, GivenFilledScreenWhenWalkedThenEveryVisitRaisesThePixelUnderTheWalker) {
  EXPECT_EQ(trail.plots, 499999);
  EXPECT_EQ(trail.lost, 0);
  EXPECT_EQ(trail.wrong_colours, 0);
  // Nothing but the plots the sink followed changed the screen.
  EXPECT_EQ(std::memcmp(trail.shadow.data(), platform::g_pc.display.plane.data(), 64000), 0);
}

TEST_P(RandomWalkTest, GivenWalkWhenStartedThenFirstPlotRaisesTopLeftPixel) {
  const int fill = GetParam();
  EXPECT_EQ(trail.first_plot, fill < 64 ? 64 : (fill + 1) & 0xFF);
  // A fill of 255 wraps to 0 on the first visit, and the next visit to that pixel lifts it from 0
  // to 64.
  if (fill == 255) {
    EXPECT_GT(trail.zero_to_64, 0);
  }
}

TEST_P(RandomWalkTest, GivenWalkWhenDoneThenExactlyOneMillionDraws) {
  // One frame period per plot, one tick per draw.
  EXPECT_EQ(platform::g_pc.clock.now / kFramePeriodTicks, 499999);
  // The split works only while the draws take less than one frame period in total; otherwise they
  // would carry into the plot count.
  EXPECT_EQ(platform::g_pc.clock.now % kFramePeriodTicks, 1000000);
}

TEST_P(RandomWalkTest, GivenWalkerAtAnEdgeWhenItStepsOverThenItEntersAtTheOppositeEdge) {
  EXPECT_GT(trail.wraps_right, 0);
  EXPECT_GT(trail.wraps_left, 0);
  EXPECT_GT(trail.wraps_down, 0);
  EXPECT_GT(trail.wraps_up, 0);
}

// 0 and 63 lie below the jump to 64, 200 is raised by one, and 255 wraps on the first visit.
INSTANTIATE_TEST_SUITE_P(Fills, RandomWalkTest, ::testing::Values(0, 63, 200, 255));

}  // namespace
