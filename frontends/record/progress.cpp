#include "record/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "driver/pass.h"
#include "platform/retrace.h"
#include "record/outcome.h"

namespace frontends {

namespace {

// A terminal's bar is redrawn at most this often.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(200);

std::string_view PartOf(std::size_t step) { return driver::PassSteps()[step].part; }

std::string Fixed(double value) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

ClipBounds ClipOf(const std::optional<driver::Target>& seek, const std::optional<driver::Target>& until,
                  std::string_view speed) {
  const auto seconds = [speed](const driver::Target& target) {
    if (target.kind == driver::Target::Kind::Instant) {
      return static_cast<double>(target.instant) / platform::kTicksPerSecond;
    }
    const double pass = driver::PassSeconds(0, speed);
    return (target.pass - 1) * pass + pass - driver::PassSeconds(target.step, speed);
  };
  ClipBounds clip;
  if (seek) clip.start_s = seconds(*seek);
  if (until) clip.end_s = seconds(*until);
  return clip;
}

ProgressReport::ProgressReport(std::size_t start_step, std::string speed, bool on_terminal, std::FILE* out,
                               ClipBounds clip)
    : out_(out),
      speed_(std::move(speed)),
      on_terminal_(on_terminal),
      first_step_(start_step),
      step_(start_step),
      clip_(clip) {}

double ProgressReport::ExpectedPassSeconds(double done_s) const {
  // A clip that ends lasts from its start to its end, across passes.
  if (clip_.end_s) return std::max(*clip_.end_s - clip_.start_s.value_or(0.0), done_s);
  // A first pass entered at an instant lasts what is left of it.
  if (clip_.start_s && pass_ == 1 && !last_pass_s_ && first_step_ == 0) {
    return std::max(driver::PassSeconds(0, speed_) - *clip_.start_s, done_s);
  }
  const bool last_pass_whole = pass_ > 2 || first_step_ == 0;
  if (last_pass_s_ && last_pass_whole) return std::max(*last_pass_s_, done_s);
  // The step under way lasts at least as long as it has so far.
  const double step_s = std::max(driver::StepSeconds(step_, speed_), now_s_ - step_start_s_);
  return step_start_s_ - pass_start_s_ + step_s + driver::PassSeconds(step_ + 1, speed_);
}

double ProgressReport::Speed() const {
  if (!host_origin_) return 0;
  const double host_s = std::chrono::duration<double>(Clock::now() - *host_origin_).count();
  return host_s > 0 ? now_s_ / host_s : 0;
}

int ProgressReport::Columns() const {
  if (columns_ > 0) return columns_;
  winsize size{};
  if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void ProgressReport::Show(bool final_line, bool whole) {
  // A clip that ends counts from its own start, whatever passes it crosses.
  const double done_s = clip_.end_s ? now_s_ : now_s_ - pass_start_s_;
  // A pass that ran to its end fills the bar, whatever the estimate said.
  const double total_s = whole ? done_s : ExpectedPassSeconds(done_s);
  const double speed = Speed();
  const std::string pass = pass_ > 1 ? "pass " + std::to_string(pass_) + " " : "";
  // Before a frame has taken host time there is no speed to tell.
  const std::string rate = speed > 0 ? " (" + Fixed(speed) + "x real time)" : "";
  if (!on_terminal_) {
    std::fprintf(out_, "quorl: recording %s%s from %s of %s%s\n", pass.c_str(), std::string(PartOf(step_)).c_str(),
                 FormatDuration(done_s).c_str(), FormatDuration(total_s).c_str(), rate.c_str());
    std::fflush(out_);
    return;
  }
  const double fraction = whole ? 1.0 : total_s > 0 ? std::clamp(done_s / total_s, 0.0, 1.0) : 0.0;
  // The line keeps off the terminal's last column, so that it never wraps
  // and "\r" always comes back to its start: on a narrow terminal the text
  // gives way piece by piece, then the bar shrinks.
  const int room = std::max(Columns() - 1, 3);
  std::string part(PartOf(step_));
  part.resize(std::max<std::size_t>(part.size(), 10), ' ');
  const std::string times = FormatDuration(done_s) + " / " + FormatDuration(total_s);
  const std::string left =
      speed > 0 ? "  " + Fixed(speed) + "x  " + FormatDuration(std::max(total_s - done_s, 0.0) / speed) + " left" : "";
  const std::string percent = std::to_string(static_cast<int>(fraction * 100)) + "%";
  constexpr int kBarWidth = 24;
  constexpr int kShortestBar = 6;
  std::string text;
  int bar_width = room - 2;
  for (const std::string& candidate : {pass + part + " " + times + left, pass + part + " " + times, times, percent}) {
    const int width = std::min(kBarWidth, room - 3 - static_cast<int>(candidate.size()));
    if (width >= kShortestBar) {
      text = " " + candidate;
      bar_width = width;
      break;
    }
  }
  bar_width = std::min(bar_width, kBarWidth);
  const int filled = static_cast<int>(fraction * bar_width);
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(bar_width - filled), '.');
  std::fprintf(out_, "\r[%s]%s\033[K%s", bar.c_str(), text.c_str(), final_line ? "\n" : "");
  std::fflush(out_);
}

void ProgressReport::EnterStep(const StepBegun& begun, double at_s) {
  if (begun.pass != pass_) {
    last_pass_s_ = at_s - pass_start_s_;
    pass_start_s_ = at_s;
    pass_ = begun.pass;
    announce_ = true;
  }
  if (PartOf(begun.step) != PartOf(step_)) announce_ = true;
  step_ = begun.step;
  step_start_s_ = at_s;
}

platform::Verdict ProgressReport::OnFrame(const platform::Frame& frame) {
  if (!origin_) {
    origin_ = frame.time;
    host_origin_ = Clock::now();
    announce_ = true;
  }
  now_s_ = static_cast<double>(frame.time - *origin_) / platform::kTicksPerSecond;
  // A step begins at its first frame: after the last scene of a run there is
  // none, and the pass does not wrap.
  if (next_step_) {
    EnterStep(*next_step_, now_s_);
    next_step_.reset();
  }
  if (!on_terminal_) {
    if (announce_) Show(false);
    announce_ = false;
  } else if (!bar_ended_) {
    const Clock::time_point host_now = Clock::now();
    if (host_now - last_shown_ >= kRedrawPeriod) {
      last_shown_ = host_now;
      Show(false);
    }
  }
  return platform::Verdict::GoOn();
}

void ProgressReport::OnVideoMode(platform::VideoMode mode, platform::Ticks) {
  if (mode != platform::VideoMode::Text03h || !on_terminal_ || !origin_ || bar_ended_) return;
  // The demo goes back to text mode for its farewell, once its passes are done.
  Show(true, true);
  bar_ended_ = true;
}

void ProgressReport::OnStep(std::uint32_t pass, std::size_t step) {
  // Running ahead to the start point passes the steps before it.
  if (!origin_) {
    pass_ = pass;
    step_ = step;
    return;
  }
  next_step_ = StepBegun{pass, step};
}

platform::Verdict ProgressReport::OnEnd(const platform::RunEnd& end) {
  if (!origin_) return platform::Verdict::GoOn();
  now_s_ = static_cast<double>(end.time - *origin_) / platform::kTicksPerSecond;
  if (on_terminal_) {
    if (!bar_ended_) Show(true, end.reason == platform::EndReason::Completed);
    bar_ended_ = true;
  } else {
    std::fprintf(out_, "quorl: recorded %s at %.1fx real time\n", FormatDuration(now_s_).c_str(), Speed());
    std::fflush(out_);
  }
  return platform::Verdict::GoOn();
}

}  // namespace frontends
