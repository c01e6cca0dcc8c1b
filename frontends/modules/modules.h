#pragma once
// The program loads SDL and FFmpeg only when a run asks for them: the
// window and the audio device live in quorl-sdl.so, video recording in
// quorl-video.so, both beside the program. A module takes the core and the
// common front-end code from the program itself, so there is one emulated
// PC. The test binary links the same code directly.
//
// The modules' own factories (OpenSdlWindow, OpenSdlAudio, OpenVideoRecorder,
// each declared beside its front end) carry names of their own: the
// program's loading factories are exported too, and a module calling a name
// that the program also defines would reach the program's.

#include <string>

#include "audio/sound_output.h"
#include "common/frontend.h"
#include "record/video_recorder.h"

namespace frontends {

inline constexpr const char* kSdlModule = "quorl-sdl.so";
inline constexpr const char* kVideoModule = "quorl-video.so";
inline constexpr const char* kWindowEntry = "quorl_open_window";
inline constexpr const char* kAudioEntry = "quorl_open_audio";
inline constexpr const char* kVideoEntry = "quorl_open_video_recorder";

// What a build without SDL2 or FFmpeg says when a run asks for them.
inline constexpr const char* kNoWindowInBuild = "quorl: this build has no window front end (SDL2 was not found)";
inline constexpr const char* kNoAudioInBuild = "quorl: built without audio; playing silently";
inline constexpr const char* kNoVideoInBuild = "quorl: this build cannot record video (it was built without FFmpeg)";

// The entry points' types: plain pointers across the boundary; the caller
// owns what comes back.
using WindowEntry = Frontend* (*)(const FrontendSettings* options, std::string* error);
using AudioEntry = SoundOutput* (*)(bool mute);
using VideoEntry = Frontend* (*)(const std::string* path, const VideoSettings* settings, std::string* error);

}  // namespace frontends
