#pragma once
// Plays the speaker through the host's audio device in real time.
//
// The demo thread renders each frame's sound as the frame arrives and queues
// it. The queue is kept short (about one frame plus a 10 ms margin) and is
// slaved to the pacing clock: when the device's clock runs faster or slower
// than the host's, a frame's block is stretched or shrunk by one sample, so
// the delay stays put over hours. With no device, or --mute, it is silent.
// Only quorl-sdl.so and the tests hold this code.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/sound_output.h"
#include "audio/speaker_synth.h"

namespace frontends {

class SpeakerAudio final : public SoundOutput {
 public:
  // Opens the default device; on failure stays silent and says so once,
  // when the speaker is first used. With `mute` it opens nothing.
  explicit SpeakerAudio(bool mute);
  ~SpeakerAudio() override;
  SpeakerAudio(const SpeakerAudio&) = delete;
  SpeakerAudio& operator=(const SpeakerAudio&) = delete;

  // Call once per frame after pacing; skipping frames only update the
  // speaker's state.
  void OnFrame(const platform::Frame& frame) override;
  void Pause() override;
  void Resume() override;
  void Close() override;

 private:
  void Queue(const std::vector<std::int16_t>& block);

  std::uint32_t device_ = 0;
  SpeakerSynth synth_;
  bool anchored_ = false;
  std::optional<platform::SpeakerChange> state_before_start_;
  std::vector<std::int16_t> block_;
  std::vector<std::int16_t> adjusted_;
};

// A SpeakerAudio; the program reaches it through MakeSpeakerOutput.
std::unique_ptr<SoundOutput> OpenSdlAudio(bool mute);

}  // namespace frontends
