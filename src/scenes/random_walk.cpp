#include <cstdint>

#include "platform/pc.h"
#include "scenes/scenes.h"
#include "toolkit/random.h"
#include "vga/surface.h"

namespace scenes {

namespace {

constexpr std::int32_t kWalkSteps = 500000;

struct Walker {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t colour = 64;
};

std::int16_t RandomMove() { return static_cast<std::int16_t>(toolkit::RandomBelow(3) - 1); }

// The torus: leaving one edge enters at the opposite one.
void Move(Walker& walker) {
  walker.x = static_cast<std::int16_t>(walker.x + RandomMove());
  if (walker.x < 0) {
    walker.x = 319;
  } else if (walker.x > 319) {
    walker.x = 0;
  }
  walker.y = static_cast<std::int16_t>(walker.y + RandomMove());
  if (walker.y < 0) {
    walker.y = 199;
  } else if (walker.y > 199) {
    walker.y = 0;
  }
}

// One more than the pixel under the walker, at least 64: 1..256, of which a
// plot keeps the low byte, so 255 becomes 0.
void TakeColour(Walker& walker) {
  walker.colour = static_cast<std::int16_t>(vga::ReadPixel(walker.x, walker.y, vga::DisplaySurface) + 1);
  if (walker.colour < 64) walker.colour = 64;
}

}  // namespace

void RandomWalkScene() {
  const platform::Price step_bookkeeping = platform::PriceOf(platform::Cost::IntOp, 8);
  // Step 1 would plot off the picture and wrap both coordinates to 0 whatever
  // its draws: its draws are taken, its plot left out.
  Walker walker;
  toolkit::RandomBelow(3);
  toolkit::RandomBelow(3);
  TakeColour(walker);
  for (std::int32_t step = 2; step <= kWalkSteps; ++step) {
    platform::Charge(step_bookkeeping);
    vga::PlotPixel(walker.x, walker.y, static_cast<std::uint8_t>(walker.colour & 0xFF), vga::DisplaySurface);
    Move(walker);
    TakeColour(walker);
  }
}

}  // namespace scenes
