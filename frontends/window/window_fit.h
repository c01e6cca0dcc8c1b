#pragma once
// How large the window opens: at --scale, or the largest whole multiple of
// 320 x 240 whose window and frame fit in what the desktop offers for
// windows (the screen less its panels), brought down to that where --scale
// asks for more. A desktop too small for 320 x 240 gets the largest 4:3
// window that fits, which shows the picture smaller.

#include <string>

namespace frontends {

struct WindowBorders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

struct WindowFit {
  int width = 0;
  int height = 0;
  // One line saying that --scale was brought down, or empty.
  std::string note;
};

// `asked_scale` 0: the largest that fits. `usable_*`: the desktop's usable
// area; `borders`: the frame the window manager puts around the window.
WindowFit FitWindow(int asked_scale, int usable_width, int usable_height, const WindowBorders& borders);

}  // namespace frontends
