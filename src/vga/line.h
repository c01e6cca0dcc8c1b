#pragma once
// Lines by an integer error accumulator, one PlotPixel per step along the
// major axis, both end points included.

#include <cstdint>

#include "arith/real48.h"
#include "vga/surface.h"

namespace vga {

// 1, -1 or 0 by a comparison of the real with zero.
std::int16_t SignOf(arith::Real48 value);
void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour,
              Surface surface);

}  // namespace vga
