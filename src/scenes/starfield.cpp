#include "scenes/starfield.h"

#include "platform/pc.h"
#include "toolkit/random.h"
#include "vga/surface.h"

namespace scenes {

namespace {

// A projection is a 16-bit multiply, a signed divide and an add per axis; the
// divide alone takes about ten steps of integer bookkeeping.
constexpr int kProjectionOps = 30;
// Loop step, bounds and box comparisons, colour choice around one star.
constexpr int kStarStepOps = 12;

ScreenPoint ChargedProjection(const Star& star) {
  platform::Charge(platform::Cost::IntOp, kProjectionOps);
  return ProjectStar(star);
}

bool InBounds(const ScreenPoint& p, std::int16_t z) {
  return !(p.sx > 318 || p.sy > 158 || p.sx < 2 || p.sy < 2 || z < 2);
}

// The pixels that the plasma covers at the start of the frame, grown by
// `grow` pixels on every side.
bool InWindow(const ScreenPoint& p, std::int16_t window_x, std::int16_t window_y, int grow) {
  return p.sx >= window_x - grow && p.sx <= window_x + 100 + grow && p.sy >= window_y - grow &&
         p.sy <= window_y + 100 + grow;
}

// 0 for a star too deep to be seen.
std::uint8_t ColourByDepth(std::int16_t z) {
  if (z > 40) return 0;
  if (z >= 30) return 71;
  if (z >= 20) return 72;
  if (z >= 15) return 73;
  return 74;
}

std::int16_t RandomOffset(std::uint16_t range, std::int16_t half) {
  return static_cast<std::int16_t>(toolkit::RandomBelow(range) - half);
}

}  // namespace

ScreenPoint ProjectStar(const Star& star) {
  const auto scaled_x = static_cast<std::int16_t>(100 * star.x);
  const auto scaled_y = static_cast<std::int16_t>(100 * star.y);
  return {static_cast<std::int16_t>(scaled_x / star.z + 160), static_cast<std::int16_t>(scaled_y / star.z + 100)};
}

void InitStars(StarField& stars) {
  for (int i = 1; i <= kStarCount; ++i) {
    Star& star = stars[static_cast<std::size_t>(i - 1)];
    star.x = RandomOffset(319, 160);
    star.y = RandomOffset(199, 100);
    star.z = static_cast<std::int16_t>(i % 255 + 1);
    platform::Charge(platform::Cost::IntOp, kStarStepOps);
    // A star on the centre line of sight would never move on the screen.
    while (star.x == 0 && star.y == 0) {
      star.x = RandomOffset(100, 50);
      star.y = RandomOffset(100, 50);
    }
  }
}

void StepStars(StarField& stars, std::int16_t window_x, std::int16_t window_y) {
  for (Star& star : stars) {
    platform::Charge(platform::Cost::IntOp, kStarStepOps);
    ScreenPoint p = ChargedProjection(star);
    // In the first frame the set-up places have never been tested against
    // the bounds, and many lie off the screen: those erases are skipped.
    const bool on_screen = p.sx >= 0 && p.sx <= 319 && p.sy >= 0 && p.sy <= 199;
    if (on_screen && !InWindow(p, window_x, window_y, 0)) vga::PlotPixel(p.sx, p.sy, 0, vga::DisplaySurface);

    star.z = static_cast<std::int16_t>(star.z - 1);
    p = ChargedProjection(star);
    while (!InBounds(p, star.z)) {
      star.z = 40;
      do {
        star.x = RandomOffset(319, 160);
        star.y = RandomOffset(199, 100);
      } while (star.x == 0 && star.y == 0);
      p = ChargedProjection(star);
    }

    // The margin holds every pixel that the window can cover after its move.
    const std::uint8_t colour = ColourByDepth(star.z);
    if (colour != 0 && !InWindow(p, window_x, window_y, 1)) vga::PlotPixel(p.sx, p.sy, colour, vga::DisplaySurface);
  }
}

}  // namespace scenes
