#pragma once
// Fullscreen that covers the screen with or without a window manager.
// SDL's desktop fullscreen asks the window manager for the standard
// fullscreen state; on a bare X server, or under a manager that does not
// offer it, no one acts on the request while SDL goes on drawing for the
// whole screen into a window of the old size, which shows the picture's
// top-left corner. There the window itself is moved and sized to cover its
// display, and put back where it was on leaving.

#include <SDL.h>

namespace frontends {

class WindowFullscreen {
 public:
  explicit WindowFullscreen(SDL_Window* window) : window_(window) {}

  bool on() const;
  void Set(bool on);
  void Toggle() { Set(!on()); }

 private:
  SDL_Window* window_ = nullptr;
  // Covering the screen by hand, from where the window was.
  bool by_hand_ = false;
  SDL_Rect windowed_{};
};

}  // namespace frontends
