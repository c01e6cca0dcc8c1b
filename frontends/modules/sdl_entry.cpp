// The entry points of quorl-sdl.so.

#include <type_traits>

#include "audio/speaker_audio.h"
#include "modules/modules.h"
#include "window/window_frontend.h"

extern "C" {

// release() gives up ownership at the plain-pointer boundary, and the loader wraps the result
// again. Neither pointer may be null.
frontends::Frontend* quorl_open_window(const frontends::FrontendSettings* options, std::string* error) {
  return frontends::OpenSdlWindow(*options, *error).release();
}

frontends::SoundOutput* quorl_open_audio(bool mute) { return frontends::OpenSdlAudio(mute).release(); }

}  // extern "C"

// The loader casts an untyped dlsym result, so a changed signature would go unnoticed without
// these checks.
static_assert(std::is_same_v<decltype(&quorl_open_window), frontends::WindowEntry>);
static_assert(std::is_same_v<decltype(&quorl_open_audio), frontends::AudioEntry>);
