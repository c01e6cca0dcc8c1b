#include "scenes/fire.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "scene_fixture.h"

namespace {

using scenes_test::Pixel;
using scenes_test::SceneTest;
using scenes_test::SetPixel;

using FireTest = SceneTest;

void ExpectBlock(int c, int top, int value) {
  for (int row = top; row <= top + 3; ++row) {
    EXPECT_EQ(static_cast<int>(Pixel(2 * c, row)), value) << "block " << c << " row " << row;
    EXPECT_EQ(static_cast<int>(Pixel(2 * c + 1, row)), value) << "block " << c << " row " << row;
  }
}

TEST_F(FireTest, GivenFourPixelsWhenABlockBurnsThenItTakesTheirAverageRoundedDown) {
  struct Case {
    int below, below_left, top_right, top;
    int value;
  };
  const std::vector<Case> cases = {{44, 44, 44, 45, 44}, {63, 63, 63, 62, 62}, {0, 0, 63, 63, 31},
                                   {63, 63, 0, 0, 31},   {1, 1, 1, 0, 0},      {255, 255, 255, 255, 255}};
  for (const Case& c : cases) {
    vga::FillSurface(vga::DisplaySurface, 0);
    // Block 10 of band 1 reads (20, 199), (19, 199), (22, 195) and (20, 195).
    SetPixel(20, 199, static_cast<std::uint8_t>(c.below));
    SetPixel(19, 199, static_cast<std::uint8_t>(c.below_left));
    SetPixel(22, 195, static_cast<std::uint8_t>(c.top_right));
    SetPixel(20, 195, static_cast<std::uint8_t>(c.top));
    scenes::BurnFire();
    ExpectBlock(10, 195, c.value);
  }
}

TEST_F(FireTest, GivenTheLeftEdgeWhenBlock0BurnsThenItsLowerLeftReadIsLastFramesPixel319OfTheRowAbove) {
  // (-1, 199) in memory order is (319, 198), which block 159 rewrites later
  // in the same pass.
  SetPixel(0, 199, 40);
  SetPixel(0, 195, 40);
  SetPixel(2, 195, 40);
  SetPixel(319, 198, 40);
  scenes::BurnFire();
  ExpectBlock(0, 195, 40);
  // Block 159 reads only block 0's (0, 196) as its right-hand neighbour.
  ExpectBlock(159, 195, 10);
}

TEST_F(FireTest, GivenTheRightEdgeWhenBlock159BurnsThenItsRightReadIsPixel0OfTheRowBelowAlreadyRewritten) {
  // Block 0 becomes 60, so (320, 195) = (0, 196) reads 60, not its old 0.
  SetPixel(0, 199, 60);
  SetPixel(2, 195, 60);
  SetPixel(0, 195, 60);
  SetPixel(319, 198, 60);
  for (int x : {317, 318}) SetPixel(x, 199, 60);
  SetPixel(318, 195, 60);
  scenes::BurnFire();
  ExpectBlock(0, 195, 60);
  ExpectBlock(159, 195, 60);
}

TEST_F(FireTest, GivenAHotBandBelowWhenTheFireBurnsThenHeatClimbsEveryBandWithinOnePass) {
  for (int x = 0; x < 320; ++x) SetPixel(x, 199, 63);
  scenes::BurnFire();
  // Band k takes half of the band below and half of its own black top row.
  // The black lower-left read of block 0 spreads one block to the right per
  // band, so the blocks from 10 on show the plain halving.
  const std::vector<int> expected = {31, 15, 7, 3, 1, 0, 0, 0, 0, 0};
  for (int k = 1; k <= 10; ++k) {
    for (int c = 10; c < 159; ++c) ASSERT_EQ(Pixel(2 * c, 199 - 4 * k), expected[static_cast<std::size_t>(k - 1)]);
  }
  for (int x = 0; x < 320; ++x) EXPECT_EQ(Pixel(x, 199), 63);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(Pixel(x, 158), 0);  // nothing above the strip
}

TEST_F(FireTest, GivenTheSeedRowWhenSeededThenItHolds160RandomPairsOf44To63) {
  std::set<int> values;
  for (int frame = 0; frame < 20; ++frame) {
    scenes::SeedFireRow();
    for (int c = 0; c < 160; ++c) {
      const std::uint8_t left = Pixel(2 * c, 199);
      ASSERT_EQ(Pixel(2 * c + 1, 199), left);
      ASSERT_GE(left, 44);
      ASSERT_LE(left, 63);
      values.insert(left);
    }
  }
  EXPECT_EQ(values.size(), 20u);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(Pixel(x, 198), 0);
}

TEST_F(FireTest, GivenTheSeedRowWhenSeededThenItTakesExactly160Draws) {
  toolkit::RandomSeed = 777;
  scenes::SeedFireRow();
  const std::uint32_t after_seeding = toolkit::RandomSeed;
  toolkit::RandomSeed = 777;
  for (int i = 0; i < 160; ++i) toolkit::RandomBelow(20);
  EXPECT_EQ(after_seeding, toolkit::RandomSeed);
}

}  // namespace
