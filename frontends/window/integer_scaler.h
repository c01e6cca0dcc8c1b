#pragma once
// Draws the 320 x 200 indexed picture into a 32-bit pixel buffer, nearest
// neighbour, so the window surface can be filled without a renderer: each
// picture row is expanded once and copied for the screen rows it covers.

#include <array>
#include <cstdint>

#include "common/fit.h"

namespace frontends {

// `target` is the buffer's first pixel, `pitch_bytes` its row length; `area`
// lies inside it. Screen column x shows picture column x * 320 / width, screen
// row y picture row y * 200 / height (both relative to the area).
void ScalePicture(const std::uint8_t* pixels, const std::array<std::uint32_t, 256>& colours, void* target,
                  int pitch_bytes, const Rect& area);
// The same from a picture already in the target's colours.
void ScaleColours(const std::uint32_t* colours, void* target, int pitch_bytes, const Rect& area);

}  // namespace frontends
