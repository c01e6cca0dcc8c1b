// Seeking in a p60 pass, in-process on two cores: twenty seeks spread over
// the pass, back and forth, each timed from the request to the frame it
// lands on. A seek back plays the run again from power-on unseen, a seek
// forward runs ahead; the Mandelbrot's escapes are computed once per
// process, by the first run that needs them, and this benchmark's first
// seek past the scan is that run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "driver/pass.h"
#include "figures.h"
#include "session/session.h"

namespace {

using Clock = std::chrono::steady_clock;

class Seeker final : public session::Sink {
 public:
  explicit Seeker(std::vector<platform::Ticks> targets) : targets_(std::move(targets)) {}

  platform::Verdict OnFrame(const platform::Frame&) override {
    if (asked_) {
      worst_s = std::max(worst_s, std::chrono::duration<double>(Clock::now() - asked_at_).count());
      total_s += std::chrono::duration<double>(Clock::now() - asked_at_).count();
      asked_ = false;
    }
    if (next_ == targets_.size()) {
      control_->Stop();
      return platform::Verdict::GoOn();
    }
    asked_ = true;
    asked_at_ = Clock::now();
    control_->SeekTo(targets_[next_++]);
    return platform::Verdict::GoOn();
  }
  void Attach(session::Control& control) override { control_ = &control; }

  double worst_s = 0;
  double total_s = 0;

 private:
  std::vector<platform::Ticks> targets_;
  std::size_t next_ = 0;
  bool asked_ = false;
  Clock::time_point asked_at_{};
  session::Control* control_ = nullptr;
};

void BM_Seeks(benchmark::State& state) {
  cpu_set_t saved{};
  sched_getaffinity(0, sizeof saved, &saved);
  cpu_set_t two{};
  int kept = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  }
  sched_setaffinity(0, sizeof two, &two);
  const double pass_s = driver::PassSeconds(0, "p60");
  // Alternately late and early, so that half the seeks go back.
  std::vector<platform::Ticks> targets;
  for (int i = 0; i < 20; ++i) {
    const double at = (i % 2 == 0 ? 0.5 + 0.025 * i : 0.45 - 0.022 * i) * pass_s;
    targets.push_back(static_cast<platform::Ticks>(at * static_cast<double>(platform::kTicksPerSecond)));
  }
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  double worst_s = 0;
  double mean_s = 0;
  for (auto _ : state) {
    session::SessionConfig config;
    config.pc.costs = platform::CostsForPreset("p60").value();
    config.pc.dos_directory = std::filesystem::path(QUORL_FONT).parent_path().string();
    config.pc.console_fd = null_fd;
    auto seeker = std::make_unique<Seeker>(targets);
    Seeker& probe = *seeker;
    session::Session run(std::move(config));
    run.Add(std::move(seeker));
    run.End(run.Play(), {});
    worst_s = std::max(worst_s, probe.worst_s);
    mean_s = probe.total_s / static_cast<double>(targets.size());
  }
  ::close(null_fd);
  sched_setaffinity(0, sizeof saved, &saved);
  bench::ReportFigure("worst of 20 seeks over a p60 pass, 2 cores", worst_s * 1000.0, "ms", {100});
  bench::ReportReference("mean of those seeks", mean_s * 1000.0, "ms");
}

BENCHMARK(BM_Seeks)->Name("Session/20 seeks, p60")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
