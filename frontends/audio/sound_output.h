#pragma once
// Where the speaker's sound goes while a front end shows the demo: the
// host's audio device, or nowhere.

#include <memory>

#include "platform/sink.h"

namespace frontends {

// The base plays nothing.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Call once per frame after pacing.
  virtual void OnFrame(const platform::Frame& frame) { (void)frame; }
  // While the process is stopped (Ctrl+Z) the emulated clock stands still:
  // the device plays nothing, and takes up where it was on Resume.
  virtual void Pause() {}
  virtual void Resume() {}
  virtual void Close() {}
};

// The speaker through the default audio device. With `mute`, or when no
// device opens (said once on stderr), it plays nothing.
std::unique_ptr<SoundOutput> MakeSpeakerOutput(bool mute);

}  // namespace frontends
