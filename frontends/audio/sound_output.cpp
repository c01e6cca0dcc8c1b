/*
 * Prints the notice at the first frame carrying speaker changes, or when a hold ends, then empties
 * the text so that it cannot repeat.
 */
#include "audio/sound_output.h"

#include <cstdio>

namespace frontends {

void SoundOutput::SayIfFirstUsed(const platform::Frame& frame) {
  if (silence_notice_.empty() || frame.speaker.empty()) return;
  notice_due_ = true;
  if (!holding_) SayNotice();
}

void SoundOutput::HoldNotice(bool hold) {
  holding_ = hold;
  if (!holding_ && notice_due_) SayNotice();
}

void SoundOutput::SayNotice() {
  std::fprintf(stderr, "%s\n", silence_notice_.c_str());
  silence_notice_.clear();
  notice_due_ = false;
}

}  // namespace frontends
