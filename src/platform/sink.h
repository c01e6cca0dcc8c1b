#pragma once
// What the emulated monitor and speaker hand to a front end.
//
// At each rising edge of the vertical retrace the platform takes one frame:
// display memory and the DAC as they stand at that instant, with the speaker
// changes since the previous frame. A front end shows, records or ignores it
// and answers only whether the run should stop. The frame's pointers are
// valid during the call only.

#include <cstdint>
#include <span>

#include "platform/display_memory.h"
#include "platform/pit_speaker.h"
#include "platform/retrace.h"

namespace platform {

struct Frame {
  std::uint64_t index = 0;   // frame k is taken at k * kFramePeriodTicks
  Ticks time = 0;
  VideoMode mode = VideoMode::Text03h;
  const std::uint8_t* pixels = nullptr;    // 64,000 palette indices, row-major
  const std::uint8_t* dac = nullptr;       // 768 bytes: red, green, blue, 0..63
  const TextCell* text = nullptr;          // 80 x 25 cells
  std::span<const SpeakerChange> speaker;  // in time order, all <= time
  // True while the driver runs ahead to a --start-at point: nothing to show.
  bool skipping = false;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Returns true to stop the run (window closed, Esc, a signal).
  virtual bool OnFrame(const Frame& frame) = 0;
  // The video BIOS has just switched modes (the console's lines follow a
  // switch to text mode at once, before any frame).
  virtual void OnVideoMode(VideoMode mode, Ticks time) {
    (void)mode;
    (void)time;
  }
  // The run has ended at emulated instant `time` (the speaker changes after
  // the last frame come with it); flush what is pending.
  virtual void OnEnd(Ticks time, std::span<const SpeakerChange> speaker) {
    (void)time;
    (void)speaker;
  }
};

}  // namespace platform
