#pragma once
// The page's side of a run: each frame waits for its instant on the page's
// clock, giving the browser back its event loop meanwhile, then goes to the
// view that the canvas draws and to the speaker synthesis that the audio
// worklet plays. Only the page's WebAssembly build holds this code.

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/speaker_synth.h"
#include "driver/driver.h"
#include "platform/sink.h"
#include "web/frame_view.h"
#include "web/web_pacer.h"

namespace frontends {

class PagePlayer {
 public:
  PagePlayer(FrameView& view, driver::DriverSettings& settings, bool mute);

  platform::Verdict OnFrame(const platform::Frame& frame);
  void OnStep(std::uint32_t pass) { pass_ = pass; }

 private:
  void Sound(const platform::Frame& frame);
  void SkipToTheEnd();

  FrameView& view_;
  driver::DriverSettings& settings_;
  bool mute_ = false;
  bool ending_ = false;
  std::uint32_t pass_ = 1;
  double last_yield_ms_ = 0.0;
  WebPacer pacer_;
  SpeakerSynth synth_;
  bool sound_anchored_ = false;
  std::optional<platform::SpeakerChange> state_before_start_;
  std::vector<std::int16_t> block_;
};

// The sink that hands each frame to the player.
class PageSink final : public platform::FrameSink {
 public:
  explicit PageSink(PagePlayer& player) : player_(player) {}
  platform::Verdict OnFrame(const platform::Frame& frame) override { return player_.OnFrame(frame); }

 private:
  PagePlayer& player_;
};

}  // namespace frontends
