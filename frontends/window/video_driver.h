#pragma once
// Which of SDL's video drivers the window may use. When no display answers,
// SDL falls back to drivers that draw into memory (offscreen, dummy), and
// the demo would play in a window no one sees; those, and any other, are
// used only when the user names them in SDL_VIDEODRIVER. Otherwise the
// window goes to the X server of DISPLAY or the compositor of
// WAYLAND_DISPLAY, and the X server is asked first whether it answers, so
// that a missing or silent one fails the window at once.

#include <string>

#include "window/x11_display.h"

namespace frontends {

// Sets SDL's driver hint for the display at hand; call before SDL starts its
// video subsystem, and keep `x_server` until it has. Empty when the window
// may try to open, else why not (one line, for "cannot open a window: ...").
std::string ChooseVideoDrivers(XServerProbe& x_server);

// Why SDL found no display, for the same line, after its video subsystem
// failed to start with the drivers chosen.
std::string WhyNoDisplay();

}  // namespace frontends
