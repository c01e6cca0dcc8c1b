#pragma once
// The emulated screen turned into an encoder's picture: 320 x 200 palette
// indices, each pixel a block of across x down (nearest neighbour), kept as
// indices beside the DAC's colours or looked up into 4:2:0 Y'CbCr.

#include <array>
#include <cstdint>

#include "common/settings.h"
#include "platform/display_memory.h"

namespace frontends {

using platform::kScreenHeight;
using platform::kScreenWidth;

// The DAC's 6-bit intensities widened to 8 bits as the dumps widen them.
struct RgbPalette {
  std::array<std::uint8_t, 256> red{}, green{}, blue{};
};
RgbPalette PaletteFromDac(const std::uint8_t* dac);

void ScaleIndices(const std::uint8_t* indices, RecordSize size, std::uint8_t* out, int stride_bytes);

// Studio-range BT.601: the matrix that players assume for standard
// definition. Each chroma sample takes the colour of the pixel under the
// top left of the luma samples it covers.
struct YuvPlanes {
  std::uint8_t* y = nullptr;
  std::uint8_t* u = nullptr;
  std::uint8_t* v = nullptr;
  int y_stride = 0;
  int u_stride = 0;
  int v_stride = 0;
};
void ScaleToYuv420(const std::uint8_t* indices, const RgbPalette& palette, RecordSize size, const YuvPlanes& out);

}  // namespace frontends
