// The program's factories: each loads its module from the program's own
// places (common/install_paths.h) the first time a run asks for it, never
// from the working directory or the environment, so outside input cannot
// choose the code that runs.

#include <dlfcn.h>

#include <cstdio>

#include "common/install_paths.h"
#include "modules/modules.h"
#include "record/video_recorder.h"

namespace frontends {

namespace {

// The module is never unloaded: the objects it makes live until the end.
template <typename Entry>
Entry FindEntry(const char* module, const char* symbol, std::string& error) {
  const std::string path = FindModule(module, error);
  if (path.empty()) return nullptr;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = ::dlerror();
    return nullptr;
  }
  void* entry = ::dlsym(handle, symbol);
  if (entry == nullptr) {
    error = ::dlerror();
    return nullptr;
  }
  return reinterpret_cast<Entry>(entry);
}

}  // namespace

std::unique_ptr<Frontend> MakeWindowFrontend(const FrontendSettings& options, std::string& error) {
#ifdef QUORL_HAVE_SDL2
  std::string why;
  const auto open = FindEntry<WindowEntry>(kSdlModule, kWindowEntry, why);
  if (open == nullptr) {
    error = "quorl: cannot open a window: " + why;
    return nullptr;
  }
  return std::unique_ptr<Frontend>(open(&options, &error));
#else
  (void)options;
  error = kNoWindowInBuild;
  return nullptr;
#endif
}

std::unique_ptr<SoundOutput> MakeSpeakerOutput(bool mute) {
  if (mute) return std::make_unique<SoundOutput>();
#ifdef QUORL_HAVE_SDL2
  std::string why;
  const auto open = FindEntry<AudioEntry>(kSdlModule, kAudioEntry, why);
  if (open == nullptr) return std::make_unique<SoundOutput>("quorl: no audio device (" + why + "); playing silently");
  return std::unique_ptr<SoundOutput>(open(false));
#else
  return std::make_unique<SoundOutput>(kNoAudioInBuild);
#endif
}

std::unique_ptr<Frontend> MakeVideoRecorder(const std::string& path, const VideoSettings& settings,
                                            std::string& error) {
#ifdef QUORL_HAVE_FFMPEG
  std::string why;
  const auto open = FindEntry<VideoEntry>(kVideoModule, kVideoEntry, why);
  if (open == nullptr) {
    error = "quorl: cannot record video: " + why;
    return nullptr;
  }
  return std::unique_ptr<Frontend>(open(&path, &settings, &error));
#else
  (void)path;
  (void)settings;
  error = kNoVideoInBuild;
  return nullptr;
#endif
}

}  // namespace frontends
