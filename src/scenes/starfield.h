#pragma once
// The greetings scene's starfield: 200 stars fly toward the viewer and are
// projected onto rows 2..158 and columns 2..318, clear of the plasma window.

#include <array>
#include <cstdint>

namespace scenes {

struct Star {
  std::int16_t x = 0;  // offset from the screen centre
  std::int16_t y = 0;
  std::int16_t z = 0;  // depth, one step nearer per frame
};

inline constexpr int kStarCount = 200;
using StarField = std::array<Star, kStarCount>;

struct ScreenPoint {
  std::int16_t sx = 0;
  std::int16_t sy = 0;
};

// (100 * x) / z + 160 and (100 * y) / z + 100, dividing in 16 bits toward
// zero; z is at least 1.
ScreenPoint ProjectStar(const Star& star);

// Places the stars at depths 2..201; draws nothing.
void InitStars(StarField& stars);
// One frame: every star is erased, brought nearer, respawned when it has left
// its bounds, and drawn, keeping clear of the window at its frame-start place.
void StepStars(StarField& stars, std::int16_t window_x, std::int16_t window_y);

}  // namespace scenes
