#pragma once
// What the window asks of the X server itself, beside SDL: whether a server
// answers at all, whether a window manager will take a window fullscreen,
// and what happens when the connection breaks. Xlib is reached in the copy
// that SDL loads, by the same name, so the program does not link it.

#include <chrono>
#include <memory>
#include <string>

namespace frontends {

enum class XServerAnswer {
  kAnswers,
  kRefuses,  // no server there, or it turns the connection down
  kSilent,   // no answer within the limit
};

// Asks the X server whether it answers, and keeps the connection until the
// probe goes: a server resets when its last client leaves, and would turn
// away the connection that SDL makes next. A server that takes the
// connection and never replies (stopped, or behind a dead route) would hold
// the caller for minutes, so the probe connects on a thread of its own,
// which is left behind after the limit and hangs up when it gets through.
class XServerProbe {
 public:
  XServerProbe() = default;
  ~XServerProbe();
  XServerProbe(const XServerProbe&) = delete;
  XServerProbe& operator=(const XServerProbe&) = delete;

  XServerAnswer Ask(const std::string& display_name, std::chrono::milliseconds limit);

 private:
  struct Connection;
  std::shared_ptr<Connection> connection_;
};

enum class XWindowManager {
  kNone,                 // a bare server: windows go where they are put
  kWithoutFullscreen,    // a manager that does not offer the standard fullscreen state
  kTakesFullscreen,      // one that does
};

// The window manager on the display of `x_display` (an Xlib Display*, as
// SDL hands it out).
XWindowManager FindXWindowManager(void* x_display);

// From now on a broken connection to the X server (the server gone, the
// client killed) and a request the server refuses (the window destroyed
// under the program, as `xdotool windowclose` does) call `on_lost` with
// what happened, in place of Xlib's handlers, which print several lines
// and exit with code 1. It is called from inside Xlib, which must not be
// entered again from there: it must not return, and must make no further
// X call.
void WatchXConnection(void (*on_lost)(const std::string& what));
// Xlib's own handlers again (SDL's, where it set them).
void StopWatchingXConnection();

}  // namespace frontends
