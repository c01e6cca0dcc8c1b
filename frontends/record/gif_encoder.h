#pragma once
// The bytes of an animated GIF: the header with a loop that never ends,
// then frames, each a rectangle of palette indices with its own 256-colour
// table, its delay in hundredths of a second and, where it has one, an
// index that leaves the picture below as it was.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace frontends {

using GifColours = std::array<std::uint8_t, 768>;  // red, green, blue, 8 bits each

// "GIF89a", the logical screen (no global table) and the loop.
std::vector<std::uint8_t> GifHeader(int width, int height);

struct GifRectangle {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// One frame: `indices` holds the rectangle row by row. The frame stays on
// the screen for `delay_cs` hundredths and is drawn over, not cleared.
std::vector<std::uint8_t> GifFrame(std::span<const std::uint8_t> indices, const GifRectangle& at,
                                   const GifColours& colours, int delay_cs, std::optional<std::uint8_t> transparent);

inline constexpr std::uint8_t kGifTrailer = 0x3B;

// The LZW code stream of GIF's image data with 8-bit pixels, in sub-blocks
// of at most 255 bytes, ended by an empty one.
std::vector<std::uint8_t> GifImageData(std::span<const std::uint8_t> indices);

}  // namespace frontends
