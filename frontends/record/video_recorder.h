#pragma once
// --record=FILE: the frames at 70.086 Hz with the speaker in sync, as
// FILE.mp4 (H.264 and AAC) or FILE.mkv (lossless ZMBV and FLAC).

#include <memory>
#include <optional>
#include <string>

#include "common/frontend.h"

namespace frontends {

enum class VideoContainer { Mp4, Matroska };

// The container that a file name's extension asks for, if any.
std::optional<VideoContainer> ContainerForPath(const std::string& path);

// Opens FILE.part and sets up the encoders; nullptr and error on failure
// (also when the build has no FFmpeg or the program cannot load it).
std::unique_ptr<Frontend> MakeVideoRecorder(const std::string& path, VideoContainer container, int scale,
                                            std::string& error);

// What MakeVideoRecorder opens when it can: in quorl-video.so, and linked
// directly into the tests.
std::unique_ptr<Frontend> OpenVideoRecorder(const std::string& path, VideoContainer container, int scale,
                                            std::string& error);

}  // namespace frontends
