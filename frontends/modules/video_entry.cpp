// The entry point of quorl-video.so.

#include <type_traits>

#include "modules/modules.h"
#include "record/video_recorder.h"

// All three pointers are dereferenced at once, so none may be null; the caller owns the result.
extern "C" frontends::Frontend* quorl_open_video_recorder(const std::string* path,
                                                          const frontends::VideoSettings* settings,
                                                          std::string* error) {
  return frontends::OpenVideoRecorder(*path, *settings, *error).release();
}

// Ties the signature to the type the loader casts to.
static_assert(std::is_same_v<decltype(&quorl_open_video_recorder), frontends::VideoEntry>);
