#include "audio/sound_output.h"

#include <cstdio>

namespace frontends {

void SoundOutput::SayIfFirstUsed(const platform::Frame& frame) {
  if (silence_notice_.empty() || frame.skipping || frame.speaker.empty()) return;
  std::fprintf(stderr, "%s\n", silence_notice_.c_str());
  silence_notice_.clear();
}

}  // namespace frontends
