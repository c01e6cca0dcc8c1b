#pragma once
// PNG images of the emulated screen: 320 x 200 palette indices with the DAC
// as the PNG palette (indexed colour, 8 bits per pixel).

#include <cstdint>
#include <optional>
#include <vector>

#include "host/result.h"

namespace host {

// The shape of a pixel, as a pHYs chunk gives it: pixels per unit across
// and down (the screen's pixel, 5 wide for 6 tall, is 6 across and 5 down).
struct PixelShape {
  std::uint32_t across = 1;
  std::uint32_t down = 1;
};
inline constexpr PixelShape kScreenPixel{6, 5};

// An indexed-colour PNG of width x height indices and a 768-byte 6-bit
// palette, with the pixels' shape where one is given. The encoders fail
// only where the compressor does (out of memory): then there is no picture
// at all, never one with its pixels missing.
Result<std::vector<std::uint8_t>> EncodeIndexedPng(const std::uint8_t* indices, int width, int height,
                                                   const std::uint8_t* dac,
                                                   std::optional<PixelShape> shape = std::nullopt);
// An RGB PNG of width x height pixels, 3 bytes each (the icons).
Result<std::vector<std::uint8_t>> EncodeRgbPng(const std::uint8_t* rgb, int width, int height);

}  // namespace host
