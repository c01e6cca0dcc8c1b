/*
 * Switches a window in and out of fullscreen, through SDL where the request will be acted on, else
 * by placing the window over its display. Set chooses the way on entering, and by_hand_ keeps that
 * choice so that leaving undoes the same one.
 */
#include "window/fullscreen.h"

#include <SDL_syswm.h>

#include "window/x11_display.h"

namespace frontends {

namespace {

// The window manager of an X11 window; a compositor for any other kind,
// which takes fullscreen itself.
XWindowManager ManagerOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct before it fills it in, so this comes before the query.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return XWindowManager::kTakesFullscreen;
  }
  return FindXWindowManager(info.info.x11.display);
}

}  // namespace

bool WindowFullscreen::on() const { return by_hand_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void WindowFullscreen::Set(bool on) {
  // A second entry by hand would save the covering size as the windowed one.
  if (on == this->on()) return;
  if (!on && !by_hand_) {
    SDL_SetWindowFullscreen(window_, 0);
    return;
  }
  if (!on) {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    if (ManagerOf(window_) != XWindowManager::kNone) SDL_SetWindowBordered(window_, SDL_TRUE);
    by_hand_ = false;
    return;
  }
  const XWindowManager manager = ManagerOf(window_);
  if (manager == XWindowManager::kTakesFullscreen) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_Rect screen{};
  // Without the display's bounds nothing has been changed yet, and the window stays windowed.
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) return;
  // Saved before the border, place and size change, for leaving to restore.
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  // A bare server draws no frame to take away.
  if (manager != XWindowManager::kNone) SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, screen.x, screen.y);
  SDL_SetWindowSize(window_, screen.w, screen.h);
  SDL_RaiseWindow(window_);
  by_hand_ = true;
}

}  // namespace frontends
