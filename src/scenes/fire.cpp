#include "scenes/fire.h"

#include <cstdint>

#include "platform/pc.h"
#include "toolkit/random.h"
#include "vga/surface.h"

namespace scenes {

namespace {

// Coordinates, the sum and the shift, and the loop step around a block.
constexpr int kBlockOps = 12;
constexpr int kSeedOps = 4;

}  // namespace

void BurnFire() {
  const vga::Surface screen = vga::DisplaySurface;
  for (int k = 1; k <= 10; ++k) {
    const auto below = static_cast<std::int16_t>(203 - 4 * k);
    const auto top = static_cast<std::int16_t>(199 - 4 * k);
    for (int c = 0; c <= 159; ++c) {
      platform::Charge(platform::Cost::IntOp, kBlockOps);
      const auto left = static_cast<std::int16_t>(2 * c);
      // At c = 0 the lower-left read (-1, below) is (319, below - 1), still
      // last frame's; at c = 159 the right read (320, top) is (0, top + 1),
      // which block 0 of this pass has already rewritten.
      const std::uint8_t p1 = vga::ReadPixel(left, below, screen);
      const std::uint8_t p2 = vga::ReadPixel(static_cast<std::int16_t>(left - 1), below, screen);
      const std::uint8_t p3 = vga::ReadPixel(static_cast<std::int16_t>(left + 2), top, screen);
      const std::uint8_t p4 = vga::ReadPixel(left, top, screen);
      const auto sum = static_cast<std::uint16_t>(p1 + p2 + p3 + p4);
      const auto value = static_cast<std::uint8_t>(sum >> 2);
      for (int row = top; row <= top + 3; ++row) {
        vga::PlotPixel(left, static_cast<std::int16_t>(row), value, screen);
        vga::PlotPixel(static_cast<std::int16_t>(left + 1), static_cast<std::int16_t>(row), value, screen);
      }
    }
  }
}

void SeedFireRow() {
  for (int c = 0; c <= 159; ++c) {
    platform::Charge(platform::Cost::IntOp, kSeedOps);
    const auto value = static_cast<std::uint8_t>(toolkit::RandomBelow(20) + 44);
    vga::PlotPixel(static_cast<std::int16_t>(2 * c), 199, value, vga::DisplaySurface);
    vga::PlotPixel(static_cast<std::int16_t>(2 * c + 1), 199, value, vga::DisplaySurface);
  }
}

}  // namespace scenes
