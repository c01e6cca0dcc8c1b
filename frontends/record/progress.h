#pragma once
// The progress of a headless recording on standard error: on a terminal one
// bar line that is rewritten in place (the part of the pass, emulated time
// done of the pass's expected total, speed as a multiple of real time, time
// left), elsewhere one line as each part of the pass begins. The pass's
// length comes from the pass table's figures for the preset, then from the
// pass before.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/frontend.h"
#include "driver/timeline.h"

namespace frontends {

// Where a clip (--seek, --until) starts and ends, in emulated seconds from
// the start of the run, as the pass table's figures for the preset put
// them; unset where the run starts at its beginning or plays to its end.
struct ClipBounds {
  std::optional<double> start_s;
  std::optional<double> end_s;
};
ClipBounds ClipOf(const std::optional<driver::Target>& seek, const std::optional<driver::Target>& until,
                  std::string_view speed);

class ProgressReport final : public Frontend {
 public:
  // A run that starts with step `start_step` of driver::PassSteps(), under
  // the speed preset `speed`.
  // A clip that ends (--until) counts its own length.
  ProgressReport(std::size_t start_step, std::string speed, bool on_terminal, std::FILE* out, ClipBounds clip = {});

  platform::Verdict OnFrame(const platform::Frame& frame) override;
  // The switch to text mode ends the bar's line, before the farewell.
  void OnVideoMode(platform::VideoMode mode, platform::Ticks time) override;
  void OnStep(std::uint32_t pass, std::size_t step) override;
  platform::Verdict OnEnd(const platform::RunEnd& end) override;

  // The expected emulated length of the pass, in seconds, from what is known
  // at `done_s` seconds into it.
  double ExpectedPassSeconds(double done_s) const;
  // The terminal's width in columns, instead of asking the terminal.
  void SetColumns(int columns) { columns_ = columns; }

 private:
  using Clock = std::chrono::steady_clock;
  struct StepBegun {
    std::uint32_t pass = 1;
    std::size_t step = 0;
  };
  void EnterStep(const StepBegun& begun, double at_s);
  // `whole`: the run is over and the pass went to its end.
  void Show(bool final_line, bool whole = false);
  int Columns() const;
  double Speed() const;

  std::FILE* out_ = nullptr;
  std::string speed_;
  bool on_terminal_ = false;
  bool bar_ended_ = false;
  std::size_t first_step_ = 0;
  std::size_t step_ = 0;
  std::uint32_t pass_ = 1;
  std::optional<platform::Ticks> origin_;   // the first played frame
  std::optional<Clock::time_point> host_origin_;
  Clock::time_point last_shown_{};
  double now_s_ = 0;                        // emulated seconds since the origin
  double pass_start_s_ = 0;
  double step_start_s_ = 0;
  std::optional<StepBegun> next_step_;      // begun since the last frame
  std::optional<double> last_pass_s_;       // a whole pass, once one has run
  bool announce_ = false;
  int columns_ = 0;  // 0: ask the terminal
  ClipBounds clip_;
};

}  // namespace frontends
