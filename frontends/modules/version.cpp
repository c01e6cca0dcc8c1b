/*
 * Builds the --version text from compile-time switches and, for modules that were built, a lookup
 * at run time, so the same build can answer differently once a module is moved.
 */
#include "modules/version.h"

#include "common/install_paths.h"
#include "modules/modules.h"

#ifndef QUORL_VERSION
#error "the build sets QUORL_VERSION"
#endif

namespace frontends {

namespace {

// "yes", or "no (why)": whether the module was built and can be found.
[[maybe_unused]] std::string ModuleAnswer(const char* module) {
  std::string why;
  return FindModule(module, why).empty() ? "no (" + why + ")" : "yes";
}

}  // namespace

std::string VersionLine() { return std::string("quorl ") + QUORL_VERSION; }

std::string VersionText() {
  std::string text = VersionLine() + "\n";
#ifdef QUORL_HAVE_SDL2
  text += "window and sound: " + ModuleAnswer(kSdlModule) + "\n";
#else
  text += "window and sound: no (built without SDL2)\n";
#endif
#ifdef QUORL_HAVE_FFMPEG
  const std::string video = ModuleAnswer(kVideoModule);
  // Only a plain "yes" gains the list of formats; "no (why)" goes out as it is.
  text += "video recording: " + (video == "yes" ? "yes (.mp4: H.264 and AAC; .mkv: ZMBV and FLAC)" : video) + "\n";
#else
  text += "video recording: no (built without FFmpeg)\n";
#endif
  return text;
}

}  // namespace frontends
