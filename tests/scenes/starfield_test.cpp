#include "scenes/starfield.h"

#include <gtest/gtest.h>

#include <vector>

#include "scene_fixture.h"

namespace {

using scenes::ScreenPoint;
using scenes::Star;
using scenes::StarField;
using scenes_test::Pixel;
using scenes_test::SceneTest;

// Far enough away that its box and margin cover no pixel of the screen.
constexpr std::int16_t kWindowAway = -1000;

class StarfieldTest : public SceneTest {
 protected:
  // Every star but the first far away on the line of sight of (1, 1), where
  // it stays in bounds for the whole test.
  void SetUp() override {
    SceneTest::SetUp();
    for (Star& s : stars_) s = {1, 1, 200};
  }
  StarField stars_{};
};

TEST_F(StarfieldTest, GivenNegativeOffsetsWhenProjectedThenTheDivisionTruncatesTowardZero) {
  struct Case {
    Star star;
    int sx, sy;
  };
  const std::vector<Case> cases = {
      {{-1, 0, 40}, 158, 100},   // -100 / 40 = -2, not -3
      {{1, 0, 40}, 162, 100},
      {{0, -1, 40}, 160, 98},
      {{-3, 3, 7}, 118, 142},    // -300 / 7 = -42
      {{-160, -100, 2}, -7840, -4900},
      {{158, 98, 1}, 15960, 9900},
  };
  for (const Case& c : cases) {
    const ScreenPoint p = scenes::ProjectStar(c.star);
    EXPECT_EQ(p.sx, c.sx) << c.star.x << "," << c.star.y << "," << c.star.z;
    EXPECT_EQ(p.sy, c.sy) << c.star.x << "," << c.star.y << "," << c.star.z;
  }
}

TEST_F(StarfieldTest, GivenAFreshSeedWhenStarsArePlacedThenDepthsRunFrom2To201AndNoneSitsOnTheCentre) {
  toolkit::RandomSeed = 12345;
  scenes::InitStars(stars_);
  for (int i = 0; i < scenes::kStarCount; ++i) {
    const Star& s = stars_[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.z, i + 2);
    EXPECT_GE(s.x, -160);
    EXPECT_LE(s.x, 158);
    EXPECT_GE(s.y, -100);
    EXPECT_LE(s.y, 98);
    EXPECT_FALSE(s.x == 0 && s.y == 0);
  }
}

TEST_F(StarfieldTest, GivenASeedThatPutsStar1OnTheCentreWhenPlacedThenItIsDrawnAgainInTheNarrowRange) {
  // Search the seed whose first two draws give x = 0 and y = 0.
  std::uint32_t seed = 0;
  for (;; ++seed) {
    toolkit::RandomSeed = seed;
    const int x = toolkit::RandomBelow(319) - 160;
    const int y = toolkit::RandomBelow(199) - 100;
    if (x == 0 && y == 0) break;
  }
  toolkit::RandomSeed = seed;
  scenes::InitStars(stars_);
  const Star& s = stars_[0];
  EXPECT_FALSE(s.x == 0 && s.y == 0);
  EXPECT_GE(s.x, -50);
  EXPECT_LE(s.x, 49);
  EXPECT_GE(s.y, -50);
  EXPECT_LE(s.y, 49);
}

TEST_F(StarfieldTest, GivenAStarAtDepth2StillOnScreenAtDepth1WhenSteppedThenItRespawnsAtDepth40) {
  stars_[0] = {1, 0, 2};  // at depth 1 it would project to (260, 100)
  scenes::StepStars(stars_, kWindowAway, kWindowAway);
  EXPECT_EQ(stars_[0].z, 40);
  EXPECT_EQ(stars_[1].z, 199);
}

TEST_F(StarfieldTest, GivenStarsLeavingTheirBoundsWhenRespawnedThenTheyLandOnScreenAtDepth40) {
  for (std::uint32_t seed : {1u, 77u, 4242u, 0xDEADBEEFu}) {
    toolkit::RandomSeed = seed;
    for (Star& s : stars_) s = {158, 98, 2};
    scenes::StepStars(stars_, kWindowAway, kWindowAway);
    for (const Star& s : stars_) {
      ASSERT_EQ(s.z, 40);
      ASSERT_GE(s.x, -63);
      ASSERT_LE(s.x, 63);
      ASSERT_GE(s.y, -39);
      ASSERT_LE(s.y, 23);
      ASSERT_FALSE(s.x == 0 && s.y == 0);
      const ScreenPoint p = scenes::ProjectStar(s);
      ASSERT_GE(p.sx, 2);
      ASSERT_LE(p.sx, 318);
      ASSERT_GE(p.sy, 2);
      ASSERT_LE(p.sy, 158);
    }
  }
}

TEST_F(StarfieldTest, GivenDepthsWhenDrawnThenNearerStarsShowBrighterShades) {
  struct Case {
    int depth_after;
    int colour;  // 0: not drawn
  };
  const std::vector<Case> cases = {{41, 0}, {40, 71}, {30, 71}, {29, 72}, {20, 72},
                                   {19, 73}, {15, 73}, {14, 74}, {2, 74}};
  for (const Case& c : cases) {
    vga::FillSurface(vga::DisplaySurface, 99);
    stars_[0] = {1, 1, static_cast<std::int16_t>(c.depth_after + 1)};
    scenes::StepStars(stars_, kWindowAway, kWindowAway);
    ASSERT_EQ(stars_[0].z, c.depth_after);
    const ScreenPoint p = scenes::ProjectStar(stars_[0]);
    if (c.colour == 0) {
      EXPECT_TRUE(Pixel(p.sx, p.sy) == 0 || Pixel(p.sx, p.sy) == 99) << "depth " << c.depth_after;
    } else {
      EXPECT_EQ(Pixel(p.sx, p.sy), c.colour) << "depth " << c.depth_after;
    }
  }
}

TEST_F(StarfieldTest, GivenAStarDeeperThan40WhenSteppedThenItIsErasedButNotDrawn) {
  vga::FillSurface(vga::DisplaySurface, 99);
  stars_[0] = {-60, -40, 50};  // (40, 20), then (38, 19) at depth 49
  scenes::StepStars(stars_, kWindowAway, kWindowAway);
  const ScreenPoint now = scenes::ProjectStar(stars_[0]);
  ASSERT_EQ(stars_[0].z, 49);
  EXPECT_EQ(Pixel(40, 20), 0);
  EXPECT_EQ(Pixel(now.sx, now.sy), 99);
}

TEST_F(StarfieldTest, GivenTheWindowBoxWhenStarsAreErasedThenTheBoxEdgesAreKept) {
  // At depth 100 a star projects to (x + 160, y + 100), and at 99 to the same
  // place for these offsets: too deep to be drawn, so only the erase shows.
  struct Case {
    std::int16_t x, y;
    bool erased;
  };
  const std::int16_t window_x = 50;
  const std::int16_t window_y = 20;
  const std::vector<Case> cases = {
      {-10, -50, false},  // sx 150 = window_x + 100
      {-9, -50, true},    // sx 151
      {-110, -50, false}, // sx 50 = window_x
      {-111, -50, true},  // sx 49
      {-60, 20, false},   // sy 120 = window_y + 100
      {-60, 21, true},    // sy 121
      {-60, -80, false},  // sy 20 = window_y
      {-60, -81, true},   // sy 19
  };
  for (const Case& c : cases) {
    vga::FillSurface(vga::DisplaySurface, 99);
    stars_[0] = {c.x, c.y, 100};
    const ScreenPoint p = scenes::ProjectStar(stars_[0]);
    scenes::StepStars(stars_, window_x, window_y);
    EXPECT_EQ(Pixel(p.sx, p.sy), c.erased ? 0 : 99) << p.sx << "," << p.sy;
  }
}

TEST_F(StarfieldTest, GivenTheDrawMarginWhenStarsAreDrawnThenTheMarginEdgesStayFree) {
  // At depth 40, x = -20 and y = -20 project to (110, 50).
  struct Case {
    std::int16_t window_x, window_y;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {9, 0, false},    // sx = window_x + 101
      {8, 0, true},     // sx = window_x + 102
      {111, 0, false},  // sx = window_x - 1
      {112, 0, true},   // sx = window_x - 2
      {50, -51, false}, // sy = window_y + 101
      {50, -52, true},  // sy = window_y + 102
      {50, 51, false},  // sy = window_y - 1
      {50, 52, true},   // sy = window_y - 2
  };
  for (const Case& c : cases) {
    vga::FillSurface(vga::DisplaySurface, 99);
    stars_[0] = {-20, -20, 41};
    scenes::StepStars(stars_, c.window_x, c.window_y);
    ASSERT_EQ(stars_[0].z, 40);
    EXPECT_EQ(Pixel(110, 50), c.drawn ? 71 : 99) << "window " << c.window_x << "," << c.window_y;
  }
}

TEST_F(StarfieldTest, GivenFarOffSetUpPlacesWhenTheFirstStepErasesThenNothingOutsideTheScreenIsWritten) {
  // At depth 2 these rows are on the screen but the columns are not; their
  // 16-bit offsets would land on pixels (160, 75) and (60, 175).
  vga::FillSurface(vga::DisplaySurface, 99);
  stars_[0] = {-160, 0, 2};  // (-7840, 100)
  stars_[1] = {158, 1, 2};   // (8060, 150)
  stars_[2] = {-3, 1, 2};    // (10, 150): on the screen, so erased
  scenes::StepStars(stars_, kWindowAway, kWindowAway);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool erased = (x == 10 && y == 150) || (x == 160 && y == 100);  // star 3 and the far stars
      const std::uint8_t p = Pixel(x, y);
      if (erased) {
        EXPECT_EQ(p, 0) << x << "," << y;
      } else {
        ASSERT_TRUE(p == 99 || p == 71) << x << "," << y << " holds " << static_cast<int>(p);
      }
    }
  }
}

TEST_F(StarfieldTest, GivenManyFramesThenNoStarIsEverDrawnOnTheForbiddenRowsAndColumns) {
  for (std::uint32_t seed : {3u, 99u, 123456u}) {
    vga::FillSurface(vga::DisplaySurface, 0);
    toolkit::RandomSeed = seed;
    scenes::InitStars(stars_);
    for (int frame = 0; frame < 300; ++frame) {
      scenes::StepStars(stars_, kWindowAway, kWindowAway);
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
          const bool forbidden = y <= 1 || y >= 159 || x <= 1 || x == 319;
          if (forbidden) {
            ASSERT_EQ(Pixel(x, y), 0) << x << "," << y << " frame " << frame;
          }
        }
      }
      for (const Star& s : stars_) ASSERT_FALSE(s.x == 0 && s.y == 0);
    }
  }
}

}  // namespace
