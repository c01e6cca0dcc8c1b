// The picture drawn straight into a 32-bit buffer, nearest neighbour.

#include <gtest/gtest.h>

#if QUORL_HAVE_SDL2

#include <vector>

#include "window/integer_scaler.h"

namespace {

using frontends::Rect;
using frontends::ScalePicture;

TEST(IntegerScalerTest, GivenAPictureWhenScaledIntoAnAreaThenEachScreenPixelShowsItsNearestPicturePixel) {
  std::vector<std::uint8_t> pixels(320 * 200);
  // Neighbours in a row differ by 7 and pixels one above the other by 193 (2241 modulo 256), so a
  // column or row that is off by one shows up.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  std::array<std::uint32_t, 256> colours{};
  // Each index gets its own colour, such as 0xFF010203 for 1, and none equals the buffer's filler,
  // whose top byte is 0x12.
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010203);
  // Same size, two enlargements with uneven vertical steps, and a reduction that drops pixels.
  const Rect areas[] = {{0, 0, 320, 200}, {3, 5, 640, 480}, {1, 2, 960, 720}, {0, 0, 213, 160}};
  for (const Rect& area : areas) {
    const int width = area.x + area.width + 4;  // room right of the area, which must stay untouched
    const int height = area.y + area.height + 1;
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(width * height), 0x12345678u);
    // The pitch is in bytes, four to a pixel.
    ScalePicture(pixels.data(), colours, buffer.data(), width * 4, area);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
        std::uint32_t expected = 0x12345678u;
        if (inside) {
          // At 640 x 480, offset 639 gives column 319 and offset 479 gives row 199, the last of
          // each.
          const int px = (x - area.x) * 320 / area.width;
          const int py = (y - area.y) * 200 / area.height;
          expected = colours[pixels[static_cast<std::size_t>(py * 320 + px)]];
        }
        if (buffer[static_cast<std::size_t>(y * width + x)] != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << area.width << " x " << area.height;
  }
}

}  // namespace

#endif
