#pragma once
// The progress of a headless recording on standard error: on a terminal one
// bar line that is rewritten in place (the part of the pass, emulated time
// done of the pass's expected total, speed as a multiple of real time, time
// left), elsewhere one line as each part of the pass begins.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/frontend.h"
#include "driver/options.h"

namespace frontends {

// The parts of a pass in order, as the dump points divide it.
enum class PassPart { Title, Greetings, Walk, Interlude, Mandelbrot };
inline constexpr int kPassParts = 5;

std::string_view PartName(PassPart part);
// The part that runs after the dump point `name`.
PassPart PartAfterDumpPoint(std::string_view name);
// What the retrace waits and busy waits of a part take on every processor:
// its shortest possible emulated duration, in seconds.
double PacedSeconds(PassPart part);

class ProgressReport final : public Frontend {
 public:
  ProgressReport(driver::StartPoint start_at, bool on_terminal, std::FILE* out);

  platform::Verdict OnFrame(const platform::Frame& frame) override;
  void OnDumpPoint(std::uint32_t pass, std::string_view name) override;
  platform::Verdict OnEnd(const platform::RunEnd& end) override;

  // The expected emulated length of the pass, in seconds, from what is known
  // at `done_s` seconds into it.
  double ExpectedPassSeconds(double done_s) const;

 private:
  using Clock = std::chrono::steady_clock;
  void EnterPart(PassPart part, double at_s);
  void Show(bool final_line);
  double Speed() const;

  std::FILE* out_ = nullptr;
  bool on_terminal_ = false;
  PassPart first_part_ = PassPart::Title;
  PassPart part_ = PassPart::Title;
  std::uint32_t pass_ = 1;
  std::optional<platform::Ticks> origin_;   // the first played frame
  std::optional<Clock::time_point> host_origin_;
  Clock::time_point last_shown_{};
  double now_s_ = 0;                        // emulated seconds since the origin
  double pass_start_s_ = 0;
  double part_start_s_ = 0;
  std::optional<PassPart> next_part_;
  std::optional<double> mandelbrot_at_s_;
  std::optional<double> last_pass_s_;       // a whole pass, once one has run
  bool announce_ = false;
  bool new_pass_ = false;
};

}  // namespace frontends
