#include "web/page_player.h"

#include <emscripten.h>

#include "web/page_abi.h"

namespace frontends {

namespace {

// Whether the frame due at due_ms runs at once, in the turn of the event
// loop that is running: kPageWaitYield when it must wait instead. Most
// frames of a turn take this way, which costs no unwinding of the stack.
// emulated_ms is the frame's instant, for the page to show.
EM_JS(int, PageFrameNow, (double due_ms, double emulated_ms), {
  return Module.quorlPage.frameNow(due_ms, emulated_ms);
});
// Resolves once the page clock reaches due_ms, through the event loop; a
// hidden tab holds it until the tab is shown again.
EM_ASYNC_JS(int, PageWaitUntil, (double due_ms, double emulated_ms), {
  return await Module.quorlPage.waitUntil(due_ms, emulated_ms);
});

double EmulatedMs(platform::Ticks time) {
  return static_cast<double>(time) / static_cast<double>(platform::kTicksPerMs);
}
EM_JS(void, PageShowView, (), { Module.quorlPage.viewChanged(); });
// Resolves after a tenth of a second, or at once when the viewer acts.
EM_ASYNC_JS(int, PageWhilePaused, (), { return await Module.quorlPage.whilePaused(); });
EM_JS(void, PagePaused, (int paused), { Module.quorlPage.paused(paused); });
EM_JS(void, PageSound, (const std::int16_t* samples, int count), { Module.quorlPage.sound(samples, count); });

}  // namespace

PagePlayer::PagePlayer(FrameView& view, bool mute) : view_(view), mute_(mute) {}

void PagePlayer::OnPause(bool paused) {
  if (!paused) reanchor_ = true;
  PagePaused(paused ? 1 : 0);
}

bool PagePlayer::WhilePaused() {
  const int flags = PageWhilePaused();
  if ((flags & kPageWaitEndAsked) != 0 && !ending_ && control_ != nullptr) {
    ending_ = true;
    control_->FinishUnseen();
  }
  return true;
}

platform::Verdict PagePlayer::OnFrame(const platform::Frame& frame) {
  if (reanchor_) {
    reanchor_ = false;
    pacer_.Reanchor(frame.time, emscripten_get_now());
  }
  const double due_ms = pacer_.DueMs(frame.time, emscripten_get_now());
  int flags = PageFrameNow(due_ms, EmulatedMs(frame.time));
  if ((flags & kPageWaitYield) != 0) flags = PageWaitUntil(due_ms, EmulatedMs(frame.time));
  if ((flags & kPageWaitWasPaused) != 0) pacer_.Reanchor(frame.time, emscripten_get_now());
  if (view_.Take(frame)) PageShowView();
  Sound(frame);
  // Esc: the rest of the run goes by unseen and unheard, and -L ends with
  // the pass it is in, so the run ends where the demo ends, on its farewell.
  if ((flags & kPageWaitEndAsked) != 0 && !ending_ && control_ != nullptr) {
    ending_ = true;
    control_->FinishUnseen();
  }
  return platform::Verdict::GoOn();
}

void PagePlayer::Sound(const platform::Frame& frame) {
  if (mute_) return;
  block_.clear();
  if (!sound_anchored_) {
    sound_anchored_ = true;
    synth_.Anchor(frame.time);
  }
  synth_.Render(frame.speaker, frame.time, block_);
  if (!block_.empty()) PageSound(block_.data(), static_cast<int>(block_.size()));
}

}  // namespace frontends
