#pragma once
// What the page's WebAssembly and its script agree on: the bits that the
// script's wait for a frame's instant returns. The script reads these and
// the picture's, the text screen's and the sound's figures from
// Module.quorlConstants (page_constants.cpp), never from copies of its own.

namespace frontends {

// The tab was hidden during the wait: the clock re-anchors at the frame.
inline constexpr int kPageWaitWasPaused = 1;
// The viewer asked to end the run (Esc, the End button).
inline constexpr int kPageWaitEndAsked = 2;
// The frame cannot run in this turn of the event loop: the run waits for it.
inline constexpr int kPageWaitYield = 4;

}  // namespace frontends
