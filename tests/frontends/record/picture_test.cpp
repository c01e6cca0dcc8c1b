#include <gtest/gtest.h>

#include <vector>

#include "record/picture.h"

namespace {

using frontends::kScreenHeight;
using frontends::kScreenWidth;

struct Yuv {
  std::vector<std::uint8_t> y, u, v;
  int scale;
  explicit Yuv(int s)
      : y(static_cast<std::size_t>(kScreenWidth * kScreenHeight * s * s)),
        u(y.size() / 4),
        v(y.size() / 4),
        scale(s) {}
  frontends::YuvPlanes Planes() {
    return {y.data(), u.data(), v.data(), kScreenWidth * scale, kScreenWidth * scale / 2, kScreenWidth * scale / 2};
  }
};

TEST(PictureTest, GivenBlackWhiteAndRedWhenConvertedThenStudioRangeBt601Values) {
  std::vector<std::uint8_t> dac(768, 0);
  for (int c = 0; c < 3; ++c) dac[3 + c] = 63;  // entry 1 white
  dac[6] = 63;                                  // entry 2 red
  std::vector<std::uint8_t> indices(kScreenWidth * kScreenHeight, 0);
  indices[2] = 1;
  indices[3] = 1;
  indices[kScreenWidth + 2] = 1;
  indices[kScreenWidth + 3] = 1;
  indices[4] = 2;
  indices[5] = 2;
  indices[kScreenWidth + 4] = 2;
  indices[kScreenWidth + 5] = 2;
  Yuv out(1);
  frontends::ScaleToYuv420(indices.data(), frontends::PaletteFromDac(dac.data()), {1, 1}, out.Planes());
  EXPECT_EQ(out.y[0], 16);
  EXPECT_EQ(out.u[0], 128);
  EXPECT_EQ(out.v[0], 128);
  EXPECT_EQ(out.y[2], 235);
  EXPECT_EQ(out.u[1], 128);
  EXPECT_EQ(out.v[1], 128);
  EXPECT_EQ(out.y[4], 81);
  EXPECT_EQ(out.u[2], 90);
  EXPECT_EQ(out.v[2], 240);
}

TEST(PictureTest, GivenAnOddScaleWhenChromaCoversTwoPixelsThenItTakesTheLeftOne) {
  std::vector<std::uint8_t> dac(768, 0);
  dac[5] = 63;  // entry 1 blue
  std::vector<std::uint8_t> indices(kScreenWidth * kScreenHeight, 0);
  indices[1] = 1;  // column 1 covers output columns 3..5 at scale 3
  Yuv out(3);
  frontends::ScaleToYuv420(indices.data(), frontends::PaletteFromDac(dac.data()), {3, 3}, out.Planes());
  // Chroma column 1 covers output columns 2 (black) and 3 (blue); column 2
  // covers 4 and 5, both blue; column 3 covers 6 and 7, both black.
  EXPECT_EQ(out.u[2], 240);
  EXPECT_EQ(out.u[1], 128);
  EXPECT_EQ(out.u[3], 128);
  EXPECT_EQ(out.u[0], 128);
  for (int x = 3; x < 6; ++x) EXPECT_EQ(out.y[static_cast<std::size_t>(2 * kScreenWidth * 3 + x)], 41) << x;
}

// Square pixels at 4:3: each screen pixel 5 wide and 6 tall. A chroma
// sample across a pixel's edge takes the pixel of its left luma sample;
// every row of a pixel's six has the same chroma.
TEST(PictureTest, GivenFiveBySixBlocksWhenConvertedThenLumaIsWholeBlocksAndChromaSitsTopLeft) {
  std::vector<std::uint8_t> dac(768, 0);
  dac[5] = 63;  // entry 1 blue
  std::vector<std::uint8_t> indices(kScreenWidth * kScreenHeight, 0);
  indices[kScreenWidth + 1] = 1;  // row 1, column 1: output rows 6..11, columns 5..9
  constexpr int kWidth = kScreenWidth * 5, kHeight = kScreenHeight * 6;
  std::vector<std::uint8_t> y(kWidth * kHeight), u(y.size() / 4), v(y.size() / 4);
  frontends::ScaleToYuv420(indices.data(), frontends::PaletteFromDac(dac.data()), {5, 6},
                           {y.data(), u.data(), v.data(), kWidth, kWidth / 2, kWidth / 2});
  for (int row = 0; row < 18; ++row) {
    for (int x = 0; x < 15; ++x) {
      const bool blue = row >= 6 && row < 12 && x >= 5 && x < 10;
      EXPECT_EQ(y[static_cast<std::size_t>(row * kWidth + x)], blue ? 41 : 16) << row << "," << x;
    }
  }
  // Chroma rows 3..5 cover output rows 6..11; chroma column 2 covers
  // columns 4 (black) and 5 (blue), 3 and 4 lie inside, 4 covers 8 and 9.
  for (int cy = 0; cy < 9; ++cy) {
    const auto at = [&](int cx) { return u[static_cast<std::size_t>(cy * kWidth / 2 + cx)]; };
    const bool inside = cy >= 3 && cy < 6;
    EXPECT_EQ(at(1), 128) << cy;
    EXPECT_EQ(at(2), 128) << cy;
    EXPECT_EQ(at(3), inside ? 240 : 128) << cy;
    EXPECT_EQ(at(4), inside ? 240 : 128) << cy;
    EXPECT_EQ(at(5), 128) << cy;
  }
}

TEST(PictureTest, GivenEveryIntensityWhenScaledAsIndicesThenEachPixelIsABlockWithItsWidenedColour) {
  std::vector<std::uint8_t> dac(768, 0);
  for (int i = 0; i < 64; ++i) {
    dac[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(i);
    dac[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>(63 - i);
    dac[static_cast<std::size_t>(3 * i + 2)] = static_cast<std::uint8_t>(i | 0xC0);  // the DAC keeps six bits
  }
  std::vector<std::uint8_t> indices(kScreenWidth * kScreenHeight, 0);
  for (int i = 0; i < 64; ++i) indices[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  indices[kScreenWidth * kScreenHeight - 1] = 255;
  constexpr int kScale = 2;
  const int stride = kScreenWidth * kScale + 8;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(stride * kScreenHeight * kScale), 7);
  frontends::ScaleIndices(indices.data(), {kScale, kScale}, out.data(), stride);
  const frontends::RgbPalette palette = frontends::PaletteFromDac(dac.data());
  for (int i = 0; i < 64; ++i) {
    const auto widened = static_cast<std::uint8_t>((i << 2) | (i >> 4));
    const auto inverse = static_cast<std::uint8_t>(((63 - i) << 2) | ((63 - i) >> 4));
    EXPECT_EQ(palette.red[static_cast<std::size_t>(i)], widened) << i;
    EXPECT_EQ(palette.green[static_cast<std::size_t>(i)], inverse) << i;
    EXPECT_EQ(palette.blue[static_cast<std::size_t>(i)], widened) << i;
    for (int dy = 0; dy < kScale; ++dy) {
      for (int dx = 0; dx < kScale; ++dx) {
        EXPECT_EQ(out[static_cast<std::size_t>(dy * stride + i * kScale + dx)], i) << i;
      }
    }
  }
  // The last pixel fills the block at the bottom right corner; the padding
  // beyond each row is left alone.
  const auto last_row = static_cast<std::size_t>((kScreenHeight * kScale - 1) * stride);
  EXPECT_EQ(out[last_row + kScreenWidth * kScale - 1], 255);
  EXPECT_EQ(out[last_row + kScreenWidth * kScale - 2], 255);
  EXPECT_EQ(out[last_row + kScreenWidth * kScale], 7);
}

}  // namespace
