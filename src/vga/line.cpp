/*
 * Walks the longer axis one pixel at a time, while an error accumulator decides whether a step
 * goes straight or diagonally. The signs of the two differences give the direction of both kinds
 * of step.
 */
#include "vga/line.h"

namespace vga {

using platform::Cost;

// Charges one comparison for a positive value, two for a negative one and three for zero, so a
// line's emulated cost depends on its direction.
std::int16_t SignOf(arith::Real48 value) {
  const arith::Real48 zero;
  platform::Charge(Cost::RealCmp);
  if (value > zero) return 1;
  platform::Charge(Cost::RealCmp);
  if (value < zero) return -1;
  platform::Charge(Cost::RealCmp);
  return 0;
}

void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour,
              Surface surface) {
  const auto dx = static_cast<std::int16_t>(x2 - x1);
  const auto dy = static_cast<std::int16_t>(y2 - y1);
  // The differences travel to the sign test as exact reals.
  platform::Charge(Cost::RealConvert, 2);
  const std::int16_t sx = SignOf(arith::Real48::FromInt(dx));
  const std::int16_t sy = SignOf(arith::Real48::FromInt(dy));
  std::int16_t straight_x = sx;
  std::int16_t straight_y = 0;
  auto major = static_cast<std::int16_t>(dx < 0 ? -dx : dx);
  auto minor = static_cast<std::int16_t>(dy < 0 ? -dy : dy);
  if (!(major > minor)) {
    std::swap(major, minor);
    straight_x = 0;
    straight_y = sy;
  }
  // Starting at half the major length centres the diagonal steps: (0,0) to (4,2) plots (0,0),
  // (1,1), (2,1), (3,2), (4,2).
  auto accumulator = static_cast<std::int16_t>(static_cast<std::uint16_t>(major) >> 1);
  std::int16_t x = x1;
  std::int16_t y = y1;
  // Runs major + 1 times, so equal end points still plot one pixel; the 32-bit counter can pass a
  // major of 32767.
  for (std::int32_t i = 0; i <= major; ++i) {
    PlotPixel(x, y, colour, surface);
    platform::Charge(Cost::IntOp, 3);
    accumulator = static_cast<std::int16_t>(accumulator + minor);
    if (accumulator < major) {
      x = static_cast<std::int16_t>(x + straight_x);
      y = static_cast<std::int16_t>(y + straight_y);
    } else {
      accumulator = static_cast<std::int16_t>(accumulator - major);
      x = static_cast<std::int16_t>(x + sx);
      y = static_cast<std::int16_t>(y + sy);
    }
  }
}

}  // namespace vga
