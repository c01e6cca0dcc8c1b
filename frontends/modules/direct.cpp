// The factories for code that links the modules' code directly (the tests
// and benchmarks): no loading, the same front ends.

#include "audio/speaker_audio.h"
#include "modules/modules.h"
#include "record/video_recorder.h"
#include "window/window_frontend.h"

namespace frontends {

std::unique_ptr<Frontend> MakeWindowFrontend(const FrontendSettings& options, std::string& error) {
#ifdef QUORL_HAVE_SDL2
  return OpenSdlWindow(options, error);
#else
  (void)options;
  error = kNoWindowInBuild;
  return nullptr;
#endif
}

std::unique_ptr<SoundOutput> MakeSpeakerOutput(bool mute) {
#ifdef QUORL_HAVE_SDL2
  return OpenSdlAudio(mute);
#else
  if (mute) return std::make_unique<SoundOutput>();
  return std::make_unique<SoundOutput>(kNoAudioInBuild);
#endif
}

std::unique_ptr<Frontend> MakeVideoRecorder(const std::string& path, const VideoSettings& settings,
                                            std::string& error) {
#ifdef QUORL_HAVE_FFMPEG
  return OpenVideoRecorder(path, settings, error);
#else
  (void)path;
  (void)settings;
  error = kNoVideoInBuild;
  return nullptr;
#endif
}

}  // namespace frontends
