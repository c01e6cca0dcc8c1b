#include "record/progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/retrace.h"
#include "record/outcome.h"

namespace frontends {

namespace {

constexpr double kFrameSeconds = static_cast<double>(platform::kFrameRateDen) / platform::kFrameRateNum;
// A terminal's bar is redrawn at most this often.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(200);

PassPart PartOfStart(driver::StartPoint start) {
  switch (start) {
    case driver::StartPoint::Title: return PassPart::Title;
    case driver::StartPoint::Greetings: return PassPart::Greetings;
    case driver::StartPoint::Walk: return PassPart::Walk;
    case driver::StartPoint::Mandelbrot: return PassPart::Mandelbrot;
  }
  return PassPart::Title;
}

}  // namespace

std::string_view PartName(PassPart part) {
  switch (part) {
    case PassPart::Title: return "title";
    case PassPart::Greetings: return "greetings";
    case PassPart::Walk: return "walk";
    case PassPart::Interlude: return "interlude";
    case PassPart::Mandelbrot: return "mandelbrot";
  }
  return "";
}

PassPart PartAfterDumpPoint(std::string_view name) {
  if (name == "title") return PassPart::Greetings;
  if (name == "greetings") return PassPart::Walk;
  if (name == "walk" || name == "thatsall" || name == "folks") return PassPart::Interlude;
  return PassPart::Title;
}

double PacedSeconds(PassPart part) {
  switch (part) {
    // The jingle's 163 retraces, three 10 s holds, 200 rotations of two retraces.
    case PassPart::Title: return (163 + 400) * kFrameSeconds + 30.0;
    case PassPart::Interlude: return 30.0;
    // 1,001 closing rotations of two retraces each.
    case PassPart::Mandelbrot: return 2002 * kFrameSeconds;
    case PassPart::Greetings:
    case PassPart::Walk: break;
  }
  return 0.0;
}

ProgressReport::ProgressReport(driver::StartPoint start_at, bool on_terminal, std::FILE* out)
    : out_(out), on_terminal_(on_terminal), first_part_(PartOfStart(start_at)), part_(first_part_) {}

double ProgressReport::ExpectedPassSeconds(double done_s) const {
  const bool last_pass_whole = pass_ > 2 || first_part_ == PassPart::Title;
  if (last_pass_s_ && last_pass_whole) return std::max(*last_pass_s_, done_s);
  double expected = std::max(part_start_s_ + PacedSeconds(part_), done_s) - pass_start_s_;
  for (int p = static_cast<int>(part_) + 1; p < kPassParts; ++p) expected += PacedSeconds(static_cast<PassPart>(p));
  return expected;
}

double ProgressReport::Speed() const {
  if (!host_origin_) return 0;
  const double host_s = std::chrono::duration<double>(Clock::now() - *host_origin_).count();
  return host_s > 0 ? now_s_ / host_s : 0;
}

void ProgressReport::Show(bool final_line) {
  const double done_s = now_s_ - pass_start_s_;
  const double total_s = ExpectedPassSeconds(done_s);
  const double speed = Speed();
  const std::string pass = pass_ > 1 ? "pass " + std::to_string(pass_) + " " : "";
  if (!on_terminal_) {
    std::fprintf(out_, "quorl: recording %s%s from %s of ~%s (%.1fx real time)\n", pass.c_str(),
                 std::string(PartName(part_)).c_str(), FormatDuration(done_s).c_str(),
                 FormatDuration(total_s).c_str(), speed);
    std::fflush(out_);
    return;
  }
  constexpr int kBarWidth = 24;
  const double fraction = total_s > 0 ? std::clamp(done_s / total_s, 0.0, 1.0) : 0.0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  const double left_s = speed > 0 ? std::max(total_s - done_s, 0.0) / speed : 0.0;
  std::fprintf(out_, "\r[%s] %s%-10s %s / ~%s  %.1fx  %s left\033[K%s", bar.c_str(), pass.c_str(),
               std::string(PartName(part_)).c_str(), FormatDuration(done_s).c_str(),
               FormatDuration(total_s).c_str(), speed, FormatDuration(left_s).c_str(), final_line ? "\n" : "");
  std::fflush(out_);
}

void ProgressReport::EnterPart(PassPart part, double at_s) {
  if (new_pass_) {
    new_pass_ = false;
    last_pass_s_ = at_s - pass_start_s_;
    pass_start_s_ = at_s;
    ++pass_;
  }
  part_ = part;
  part_start_s_ = at_s;
  announce_ = true;
}

platform::Verdict ProgressReport::OnFrame(const platform::Frame& frame) {
  if (frame.skipping) return platform::Verdict::GoOn();
  if (!origin_) {
    origin_ = frame.time;
    host_origin_ = Clock::now();
    announce_ = true;
  }
  now_s_ = static_cast<double>(frame.time - *origin_) / platform::kTicksPerSecond;
  // A part begins at its first frame: after the last scene of a run there is
  // none, and the pass does not wrap.
  if (next_part_) {
    EnterPart(*next_part_, now_s_);
    next_part_.reset();
  }
  if (mandelbrot_at_s_ && now_s_ >= *mandelbrot_at_s_) {
    mandelbrot_at_s_.reset();
    EnterPart(PassPart::Mandelbrot, now_s_);
  }
  if (!on_terminal_) {
    if (announce_) Show(false);
    announce_ = false;
  } else {
    const Clock::time_point host_now = Clock::now();
    if (host_now - last_shown_ >= kRedrawPeriod) {
      last_shown_ = host_now;
      Show(false);
    }
  }
  return platform::Verdict::GoOn();
}

void ProgressReport::OnDumpPoint(std::uint32_t, std::string_view name) {
  const PassPart next = PartAfterDumpPoint(name);
  // Running ahead to the start point passes the points of earlier parts.
  if (!origin_) {
    if (next > part_) part_ = next;
    return;
  }
  // The Mandelbrot scene begins after the last of the interlude's 10 s holds.
  if (name == "folks") mandelbrot_at_s_ = now_s_ + 10.0;
  if (name == "mandelbrot") new_pass_ = true;
  if (next != part_) next_part_ = next;
}

platform::Verdict ProgressReport::OnEnd(const platform::RunEnd& end) {
  if (!origin_) return platform::Verdict::GoOn();
  now_s_ = static_cast<double>(end.time - *origin_) / platform::kTicksPerSecond;
  if (on_terminal_) {
    Show(true);
  } else {
    std::fprintf(out_, "quorl: recorded %s at %.1fx real time\n", FormatDuration(now_s_).c_str(), Speed());
    std::fflush(out_);
  }
  return platform::Verdict::GoOn();
}

}  // namespace frontends
