#pragma once
// Where the 320 x 200 picture goes in a window or terminal of a given size.

#include "platform/display_memory.h"

namespace frontends {

// The picture's height at 4:3, in pixel columns: 240 for its 320.
inline constexpr int kShownHeight = platform::kScreenWidth * 3 / 4;

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The picture at 4:3 (its pixels 5:6 wide:tall), centred and letterboxed:
// the largest whole multiple of 320 x 240 that fits, else the largest 4:3
// rectangle.
Rect FitPicture(int area_width, int area_height);

}  // namespace frontends
