/*
 * Checks the view that turns the emulated screen into what a web page shows: RGBA pixels for
 * graphics, cells and 16 colours for text. Take and TakeText return whether anything differs from
 * what the view took before, so the tests depend on the order of the calls. Six-bit DAC values
 * become eight bits by repeating the top two bits at the bottom.
 */
#include "web/frame_view.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using platform::Frame;
using platform::TextCell;

struct Screen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(platform::kPlaneBytes, 0);
  std::array<std::uint8_t, 768> dac{};
  std::array<TextCell, 80 * 25> text{};

  // The frame only points into this Screen, which must outlive it.
  Frame AsFrame(platform::VideoMode mode) const {
    Frame frame;
    frame.mode = mode;
    frame.pixels = pixels.data();
    frame.dac = dac.data();
    frame.text = text.data();
    return frame;
  }
};

std::array<std::uint8_t, 4> PixelAt(const frontends::FrameView& view, int x, int y) {
  // Four bytes a pixel, 320 pixels a row: (5, 199) starts at byte 254,740.
  const std::uint8_t* p = view.rgba() + 4 * (y * 320 + x);
  return {p[0], p[1], p[2], p[3]};
}

TEST(FrameViewTest, GivenAGraphicsFrameWhenTakenThenEachPixelShowsItsDacEntryInEightBits) {
  Screen screen;
  screen.pixels[0] = 1;
  screen.pixels[319] = 2;
  screen.pixels[199 * 320 + 5] = 255;
  // 63 gives 255, 21 gives 84 + 1 = 85 and 42 gives 168 + 2 = 170.
  screen.dac[3] = 63;
  screen.dac[4] = 21;
  screen.dac[5] = 42;
  screen.dac[6] = 0xC1;  // the DAC keeps six bits: 0xC1 shows as 1
  // Red of colour 255, the table's last entry: 32 gives 128 + 2 = 130.
  screen.dac[765] = 32;
  frontends::FrameView view;
  ASSERT_TRUE(view.Take(screen.AsFrame(platform::VideoMode::Graphics13h)));
  EXPECT_TRUE(view.graphics());
  EXPECT_EQ(PixelAt(view, 0, 0), (std::array<std::uint8_t, 4>{255, 85, 170, 255}));
  EXPECT_EQ(PixelAt(view, 319, 0), (std::array<std::uint8_t, 4>{4, 0, 0, 255}));
  EXPECT_EQ(PixelAt(view, 5, 199), (std::array<std::uint8_t, 4>{130, 0, 0, 255}));
  EXPECT_EQ(PixelAt(view, 1, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

TEST(FrameViewTest, GivenTheSameFrameAgainWhenTakenThenNothingChangesUntilPixelsOrDacDo) {
  Screen screen;
  frontends::FrameView view;
  EXPECT_TRUE(view.Take(screen.AsFrame(platform::VideoMode::Graphics13h)));
  EXPECT_FALSE(view.Take(screen.AsFrame(platform::VideoMode::Graphics13h)));
  // Blue of colour 255, which no pixel shows here: a DAC change counts even when the picture looks
  // the same.
  screen.dac[767] = 1;
  EXPECT_TRUE(view.Take(screen.AsFrame(platform::VideoMode::Graphics13h)));
  screen.pixels[63999] = 9;
  EXPECT_TRUE(view.Take(screen.AsFrame(platform::VideoMode::Graphics13h)));
  // Pixels and DAC are as before; the change of mode is enough.
  EXPECT_TRUE(view.Take(screen.AsFrame(platform::VideoMode::Text03h)));
  EXPECT_FALSE(view.graphics());
  EXPECT_FALSE(view.Take(screen.AsFrame(platform::VideoMode::Text03h)));
  // The last cell of the screen, with the attribute's top bit set, which must survive the copy.
  screen.text[80 * 24 + 79] = TextCell{'A', 0x8F};
  EXPECT_TRUE(view.TakeText(screen.text.data(), screen.dac.data()));
  EXPECT_EQ(view.text()[80 * 24 + 79].attribute, 0x8F);
}

TEST(FrameViewTest, GivenTheTextScreenWhenTakenThenTextColoursComeThroughTheAttributeControllersMap) {
  Screen screen;
  // Text colour n is looked up at DAC entry mapped[n], not n: 6 is at 20, and 8 to 15 are at 56 to
  // 63.
  const int mapped[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  // A different red for each colour, so a wrong map entry shows: colour 6 holds 24 and must come
  // out as 97.
  for (int n = 0; n < 16; ++n) screen.dac[3 * mapped[n]] = static_cast<std::uint8_t>(4 * n);
  frontends::FrameView view;
  ASSERT_TRUE(view.TakeText(screen.text.data(), screen.dac.data()));
  for (int n = 0; n < 16; ++n) {
    const int six_bits = 4 * n;
    EXPECT_EQ(view.text_colours()[4 * n], (six_bits << 2) | (six_bits >> 4)) << n;
    EXPECT_EQ(view.text_colours()[4 * n + 3], 255) << n;
  }
}

}  // namespace
