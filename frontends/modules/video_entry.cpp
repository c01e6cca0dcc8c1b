// The entry point of quorl-video.so.

#include <type_traits>

#include "modules/modules.h"
#include "record/video_recorder.h"

extern "C" frontends::Frontend* quorl_open_video_recorder(const std::string* path, int container, int scale,
                                                          std::string* error) {
  return frontends::OpenVideoRecorder(*path, static_cast<frontends::VideoContainer>(container), scale, *error)
      .release();
}

static_assert(std::is_same_v<decltype(&quorl_open_video_recorder), frontends::VideoEntry>);
