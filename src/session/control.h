#pragma once
// What a viewer can ask of a run while it plays: pause, step, seek, jump
// from mark to mark, finish unseen, stop. A front end that takes keys is
// handed the session's Control before the run starts; every request takes
// effect after the frame on show, never inside the demo's code.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/retrace.h"

namespace session {

// Where a part of a pass begins on the timeline.
struct Mark {
  std::string_view name;
  std::uint32_t pass = 1;
  std::size_t step = 0;      // an index into driver::PassSteps()
  platform::Ticks time = 0;  // as a run reached it, or as the pass table foretells it
};

// What the timeline shows.
struct PlayState {
  platform::Ticks now = 0;     // the emulated instant of the frame on show
  platform::Ticks length = 0;  // the whole run (one pass of an endless loop)
  std::uint32_t pass = 1;
  std::string_view scene;      // the mark the frame on show belongs to
  bool paused = false;
  bool endless = false;        // -L without --passes: the pass number counts on
  std::vector<Mark> marks;     // the marks of every pass the timeline spans
};

class Control {
 public:
  virtual ~Control() = default;

  virtual void SetPaused(bool paused) = 0;
  void TogglePause() { SetPaused(!State().paused); }
  // One frame forward (or back, for a negative count); the run pauses there.
  virtual void Step(int frames) = 0;
  // To an emulated instant, clamped to the run; a paused run stays paused.
  virtual void SeekTo(platform::Ticks instant) = 0;
  virtual void SeekBy(double seconds) = 0;
  // To the next mark, or back to the start of the part on show (to the
  // mark before it within a second of its start).
  virtual void SeekMark(int direction) = 0;
  // To the start of the pass on show.
  virtual void SeekPassStart() = 0;
  // The rest of the run goes by unseen and unheard, the loop ending with
  // the pass on show, so that the run ends on the demo's own farewell.
  virtual void FinishUnseen() = 0;
  // Ends the run as a break does.
  virtual void Stop() = 0;

  virtual PlayState State() const = 0;
};

}  // namespace session
