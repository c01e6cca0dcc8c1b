/*
 * Picks SDL's video drivers from the environment and the X server's answer, and words the reason
 * when there is no display. ChooseVideoDrivers sets the hint before SDL starts; WhyNoDisplay reads
 * the same variables again after a failed start.
 */
#include "window/video_driver.h"

#include <SDL.h>

#include <cstdlib>


namespace frontends {

namespace {

// A local server answers in a few milliseconds; this leaves the failure
// well within a second, loading SDL included.
constexpr auto kXServerAnswerLimit = std::chrono::milliseconds(500);

// A variable that is set but empty counts as unset.
const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::string ChooseVideoDrivers(XServerProbe& x_server) {
  if (Environment("SDL_VIDEODRIVER") != nullptr) return {};
  const char* x_display = Environment("DISPLAY");
  const char* wayland_display = Environment("WAYLAND_DISPLAY");
  if (x_display == nullptr && wayland_display == nullptr) return "no display (DISPLAY is not set)";
  std::string drivers;
  const XServerAnswer x_answer =
      x_display != nullptr ? x_server.Ask(x_display, kXServerAnswerLimit) : XServerAnswer::kRefuses;
  if (x_answer == XServerAnswer::kAnswers) drivers = "x11";
  // With both displays at hand the hint is "x11,wayland", X first; an X server that is silent or
  // refuses leaves just "wayland".
  if (wayland_display != nullptr) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty() && x_answer == XServerAnswer::kSilent) {
    return std::string("the X server at DISPLAY=") + x_display + " does not answer";
  }
  // x_display is not null here: without DISPLAY, WAYLAND_DISPLAY must be set to get this far, and
  // the list would hold wayland.
  if (drivers.empty()) return std::string("no X server at DISPLAY=") + x_display;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return {};
}

std::string WhyNoDisplay() {
  // The user's own choice of driver was tried, so SDL's reason is the one to show.
  if (Environment("SDL_VIDEODRIVER") != nullptr) return SDL_GetError();
  const char* x_display = Environment("DISPLAY");
  const char* wayland_display = Environment("WAYLAND_DISPLAY");
  std::string where;
  if (x_display != nullptr) where = std::string("DISPLAY=") + x_display;
  if (wayland_display != nullptr) {
    where += (where.empty() ? "WAYLAND_DISPLAY=" : ", WAYLAND_DISPLAY=") + std::string(wayland_display);
  }
  return "no display answers at " + where;
}

}  // namespace frontends
