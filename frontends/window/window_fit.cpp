/*
 * Sizes the window to a whole multiple of the shown picture if at least one fits beside the
 * borders, else to whatever FitPicture allows.
 */
#include "window/window_fit.h"

#include <algorithm>

#include "common/fit.h"

namespace frontends {

WindowFit FitWindow(int asked_scale, int usable_width, int usable_height, const WindowBorders& borders) {
  // Kept at 1 or more, since borders wider than the desktop would leave zero or negative room.
  const int room_width = std::max(1, usable_width - borders.left - borders.right);
  const int room_height = std::max(1, usable_height - borders.top - borders.bottom);
  // The tighter direction decides: room of 1366 x 768 holds 4 widths of 320 but 3 heights of 240,
  // so the scale is 3.
  const int fits = std::min(room_width / platform::kScreenWidth, room_height / kShownHeight);
  WindowFit fit;
  if (fits >= 1) {
    const int scale = asked_scale > 0 ? std::min(asked_scale, fits) : fits;
    fit.width = platform::kScreenWidth * scale;
    fit.height = kShownHeight * scale;
    if (asked_scale > fits) {
      fit.note = "quorl: --scale=" + std::to_string(asked_scale) + " does not fit the " +
                 std::to_string(usable_width) + " x " + std::to_string(usable_height) + " desktop; using --scale=" +
                 std::to_string(fits);
    }
    return fit;
  }
  const Rect largest = FitPicture(room_width, room_height);
  fit.width = std::max(1, largest.width);
  fit.height = std::max(1, largest.height);
  // With no scale asked for, nothing was brought down and the note stays empty.
  if (asked_scale > 0) {
    fit.note = "quorl: --scale=" + std::to_string(asked_scale) + " does not fit the " + std::to_string(usable_width) +
               " x " + std::to_string(usable_height) + " desktop; using a " + std::to_string(fit.width) + " x " +
               std::to_string(fit.height) + " window";
  }
  return fit;
}

}  // namespace frontends
