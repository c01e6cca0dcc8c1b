#pragma once
// The SDL2 window: the picture scaled by whole pixels, the speaker through
// the audio device, Esc or a closed window as the break. Only quorl-sdl.so
// and the tests hold this code; the program reaches it through
// MakeWindowFrontend.

#include <memory>
#include <string>

#include "common/frontend.h"

namespace frontends {

// Opens the window (hidden until graphics mode); nullptr and error (one
// line) when it cannot.
std::unique_ptr<Frontend> OpenSdlWindow(const FrontendSettings& options, std::string& error);

}  // namespace frontends
