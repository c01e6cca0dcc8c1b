/*
 * Works out the largest whole-number scale that fits the area, falls back to a plain 4:3 fit for
 * smaller areas, and centres the result.
 */
#include "common/fit.h"

#include <algorithm>

namespace frontends {

Rect FitPicture(int area_width, int area_height) {
  Rect rect;
  // At 1000 x 700 the factor is min(3, 2) = 2: 640 x 480 at (180, 110).
  const int factor = std::min(area_width / platform::kScreenWidth, area_height / kShownHeight);
  if (factor >= 1) {
    rect.width = platform::kScreenWidth * factor;
    rect.height = kShownHeight * factor;
  } else if (area_width * 3 > area_height * 4) {
    rect.height = area_height;
    rect.width = area_height * 4 / 3;
  } else {
    rect.width = area_width;
    rect.height = area_width * 3 / 4;
  }
  rect.x = (area_width - rect.width) / 2;
  rect.y = (area_height - rect.height) / 2;
  return rect;
}

}  // namespace frontends
