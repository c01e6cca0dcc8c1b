#pragma once
// Plays the speaker through the host's audio device in real time.
//
// The demo thread renders each frame's sound as the frame arrives, before
// the front end sleeps until the frame's instant, and queues it in a
// PlayQueue, which the device's thread (one that SDL runs at the highest
// priority the system grants) empties without ever waiting for the demo
// thread. A QueueKeeper keeps the queue at its level (a frame, a device
// buffer and a margin), slaved to the pacing clock, and takes the lateness
// of a hole out of the next silence. The device is opened with the front
// end and fed silence, and the first played frame waits for it to play, so
// that a device that is slow to start delays the demo rather than its sound.
// With no device, or --mute, it is silent. Only quorl-sdl.so and the tests
// hold this code.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/play_queue.h"
#include "audio/queue_keeper.h"
#include "audio/sound_output.h"
#include "audio/speaker_synth.h"
#include "platform/retrace.h"

namespace frontends {

class SpeakerAudio final : public SoundOutput {
 public:
  // Opens the default device; on failure stays silent and says so once,
  // when the speaker is first used. With `mute` it opens nothing.
  explicit SpeakerAudio(bool mute);
  ~SpeakerAudio() override;
  SpeakerAudio(const SpeakerAudio&) = delete;
  SpeakerAudio& operator=(const SpeakerAudio&) = delete;

  // Call once per frame, as it arrives.
  void OnFrame(const platform::Frame& frame) override;
  void Follow(const platform::Frame& frame) override;
  void Hush() override;
  void Pause() override;
  void Resume() override;
  bool Idle() override;
  void SetMuted(bool muted) override;
  bool muted() const override { return muted_; }
  void Close() override;

 private:
  std::uint32_t Queued() const;
  void QueueSilence(std::uint32_t samples);
  void WaitUntilPlaying();
  void Queue(const std::vector<std::int16_t>& block);
  // Brings the gain a step towards its target at each sample.
  void ApplyGain(std::vector<std::int16_t>& block);

  PlayQueue queue_;
  std::uint32_t device_ = 0;
  std::uint32_t buffer_samples_ = 0;
  std::optional<QueueKeeper> keeper_;
  std::chrono::steady_clock::time_point opened_{};
  std::uint32_t silence_queued_ = 0;
  SpeakerSynth synth_;
  bool anchored_ = false;
  platform::Ticks rendered_until_ = 0;
  // What each sample is multiplied by, ramping a step per sample towards
  // its target: 0 muted, hushed or paused, else 1.
  float gain_ = 1.0f;
  float gain_target_ = 1.0f;
  bool muted_ = false;
  bool hushed_ = false;
  bool paused_ = false;
  bool device_stopped_ = false;
  std::vector<std::int16_t> block_;
  std::vector<std::int16_t> adjusted_;
  std::vector<std::int16_t> silence_;
};

// A SpeakerAudio; the program reaches it through MakeSpeakerOutput.
std::unique_ptr<SoundOutput> OpenSdlAudio(bool mute);

}  // namespace frontends
