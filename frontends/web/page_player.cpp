#include "web/page_player.h"

#include <emscripten.h>

#include "platform/pc.h"
#include "web/page_abi.h"

namespace frontends {

namespace {

// While running ahead with nothing to show, the page gets its event loop
// back this often.
constexpr double kSkipYieldMs = 30.0;

// Resolves once the page clock reaches due_ms, and at once when it already
// has, but always through the event loop; a hidden tab holds it until the
// tab is shown again. emulated_ms is the frame's instant, for the page to show.
EM_ASYNC_JS(int, PageWaitUntil, (double due_ms, double emulated_ms), {
  return await Module.quorlPage.waitUntil(due_ms, emulated_ms);
});

double EmulatedMs(platform::Ticks time) {
  return static_cast<double>(time) / static_cast<double>(platform::kTicksPerMs);
}
EM_JS(void, PageShowView, (), { Module.quorlPage.viewChanged(); });
EM_JS(void, PageSound, (const std::int16_t* samples, int count), { Module.quorlPage.sound(samples, count); });

}  // namespace

PagePlayer::PagePlayer(FrameView& view, driver::DriverSettings& settings, bool mute)
    : view_(view), settings_(settings), mute_(mute) {}

platform::Verdict PagePlayer::OnFrame(const platform::Frame& frame) {
  int flags = 0;
  if (frame.skipping) {
    if (!frame.speaker.empty()) state_before_start_ = frame.speaker.back();
    if (emscripten_get_now() - last_yield_ms_ >= kSkipYieldMs) {
      flags = PageWaitUntil(0.0, EmulatedMs(frame.time));
      last_yield_ms_ = emscripten_get_now();
    }
  } else {
    flags = PageWaitUntil(pacer_.DueMs(frame.time, emscripten_get_now()), EmulatedMs(frame.time));
    if ((flags & kPageWaitWasPaused) != 0) pacer_.Reanchor(frame.time, emscripten_get_now());
    if (view_.Take(frame)) PageShowView();
    Sound(frame);
  }
  if ((flags & kPageWaitEndAsked) != 0 && !ending_) SkipToTheEnd();
  return platform::Verdict::GoOn();
}

void PagePlayer::Sound(const platform::Frame& frame) {
  if (mute_) return;
  block_.clear();
  if (!sound_anchored_) {
    sound_anchored_ = true;
    synth_.Anchor(frame.time);
    if (state_before_start_) synth_.Render(std::span(&*state_before_start_, 1), frame.time, block_);
  }
  synth_.Render(frame.speaker, frame.time, block_);
  if (!block_.empty()) PageSound(block_.data(), static_cast<int>(block_.size()));
}

// Esc: the rest of the run goes at no processor cost with nothing shown or
// heard, as the run-up to a start point does, and -L ends with the pass it
// is in, so the run ends where the demo ends, on its own farewell.
void PagePlayer::SkipToTheEnd() {
  ending_ = true;
  settings_.start_step = 0;
  settings_.passes = pass_;
  platform::g_pc.skipping = true;
  platform::g_pc.costs = platform::CostsForPreset("max").value();
}

}  // namespace frontends
