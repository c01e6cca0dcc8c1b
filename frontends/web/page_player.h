#pragma once
// The page's side of a run: each frame keeps to its instant on the page's
// clock (a frame already due runs at once, in the same turn of the browser's
// event loop; a later one waits, giving the event loop back meanwhile), then
// goes to the view that the canvas draws and to the speaker synthesis that
// the audio worklet plays. Only the page's WebAssembly build holds this code.

#include <cstdint>
#include <vector>

#include "audio/speaker_synth.h"
#include "session/sink.h"
#include "web/frame_view.h"
#include "web/web_pacer.h"

namespace frontends {

class PagePlayer final : public session::Sink {
 public:
  PagePlayer(FrameView& view, bool mute);

  platform::Verdict OnFrame(const platform::Frame& frame) override;
  void Attach(session::Control& control) override { control_ = &control; }
  void OnPause(bool paused) override;
  bool WhilePaused() override;
  void OnCut() override { reanchor_ = true; }

 private:
  void Sound(const platform::Frame& frame);

  FrameView& view_;
  session::Control* control_ = nullptr;
  bool mute_ = false;
  bool ending_ = false;
  bool reanchor_ = false;  // after a pause or a seek, the next frame is due at once
  WebPacer pacer_;
  SpeakerSynth synth_;
  bool sound_anchored_ = false;
  std::vector<std::int16_t> block_;
};

}  // namespace frontends
