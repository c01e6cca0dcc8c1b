#pragma once
// Where the speaker's sound goes while a front end shows the demo: the
// host's audio device, or nowhere.

#include <memory>
#include <string>

#include "platform/sink.h"

namespace frontends {

// The base plays nothing. When sound was wanted and cannot be had, it says
// so in one line on stderr, once, when the speaker is first used: a run
// that never sounds (the help text, "File not found") hears nothing of it.
class SoundOutput {
 public:
  SoundOutput() = default;
  explicit SoundOutput(std::string silence_notice) : silence_notice_(std::move(silence_notice)) {}
  virtual ~SoundOutput() = default;
  // Call once per frame as it arrives, before pacing: its sound is known
  // then, and queued early it is heard a frame sooner.
  virtual void OnFrame(const platform::Frame& frame) { SayIfFirstUsed(frame); }
  // A frame that is shown but not heard (a step while paused): the speaker
  // takes its changes, and nothing is queued.
  virtual void Follow(const platform::Frame& frame) { (void)frame; }
  // The sound fades out over a millisecond, as the speaker's gate closes,
  // and fades in again with the next frame heard: before a seek's run-up,
  // so that an emptied queue never cuts a wave off.
  virtual void Hush() {}
  // While the run is paused, or the process stopped (Ctrl+Z), the emulated
  // clock stands still: the sound fades out, the device stops once it has
  // played what it holds, and takes up where it was on Resume, fading in.
  virtual void Pause() {}
  virtual void Resume() {}
  // Called while paused: stops the device once its queue has played out;
  // true when it has stopped (or there is none).
  virtual bool Idle() { return true; }
  // Silent or heard again, fading over a millisecond either way.
  virtual void SetMuted(bool muted) { (void)muted; }
  virtual bool muted() const { return true; }
  virtual void Close() {}
  // While a picture covers the terminal that stderr writes to, the notice
  // waits, and comes when the terminal is given back.
  void HoldNotice(bool hold);

 protected:
  void SetSilenceNotice(std::string line) { silence_notice_ = std::move(line); }
  // The notice, the first time a frame that plays carries a speaker change.
  void SayIfFirstUsed(const platform::Frame& frame);

 private:
  void SayNotice();

  std::string silence_notice_;
  bool holding_ = false;
  bool notice_due_ = false;
};

// The speaker through the default audio device. With `mute` it plays
// nothing; when no device opens it plays nothing and says so as above.
std::unique_ptr<SoundOutput> MakeSpeakerOutput(bool mute);

}  // namespace frontends
