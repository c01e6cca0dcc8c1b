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
  // Call once per frame as it arrives, before pacing: its sound is known
  // then, and queued early it is heard a frame sooner.
  virtual void OnFrame(const platform::Frame& frame) { (void)frame; }
  virtual void Close() {}
};

// The speaker through the default audio device. With `mute`, or when no
// device opens (said once on stderr), it plays nothing.
std::unique_ptr<SoundOutput> MakeSpeakerOutput(bool mute);

}  // namespace frontends
