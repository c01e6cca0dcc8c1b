#pragma once
// --record=FILE: the frames at 70.086 Hz (or the screen at each instant of
// 50 or 60 a second) with the speaker in sync, as FILE.mp4 (H.264 and AAC)
// or FILE.mkv (lossless ZMBV and FLAC), with a chapter at each part of
// each pass.

#include <memory>
#include <optional>
#include <string>

#include "common/frontend.h"

namespace frontends {

// A GIF is written by the program itself (record/gif_recorder.h).
enum class VideoContainer { Mp4, Matroska, Gif };

// The container that a file name's extension asks for, if any.
std::optional<VideoContainer> ContainerForPath(const std::string& path);

struct VideoSettings {
  VideoContainer container = VideoContainer::Mp4;
  RecordSize size;
  int fps = 0;  // 0: every frame of the monitor, at its own rate
  // The file's tags.
  std::string title;
  std::string author;
  std::string encoder;
};

// Opens FILE.part and sets up the encoders; nullptr and error on failure
// (also when the build has no FFmpeg or the program cannot load it).
std::unique_ptr<Frontend> MakeVideoRecorder(const std::string& path, const VideoSettings& settings,
                                            std::string& error);

// What MakeVideoRecorder opens when it can: in quorl-video.so, and linked
// directly into the tests.
std::unique_ptr<Frontend> OpenVideoRecorder(const std::string& path, const VideoSettings& settings,
                                            std::string& error);

}  // namespace frontends
