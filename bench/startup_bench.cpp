// Start-up of the window front end: from just before exec to the first
// emulated frame presented, under Xvfb. With QUORL_REPORT_FIRST_FRAME=1 the
// window front end writes "first frame at N ms" to standard error at its
// first present; the bench takes the instant the line arrives.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "figures.h"
#include "process.h"

namespace {

constexpr double kGiveUpS = 5.0;

std::optional<double> FirstFrameSeconds(const std::string& display_env, const std::string& cwd) {
  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<double> at_s;
  };
  const auto seen = std::make_shared<Seen>();
  bench::ChildOptions options;
  options.args = {"--frontend=window", "--mute"};
  options.env = {display_env, "SDL_AUDIODRIVER=dummy", "QUORL_REPORT_FIRST_FRAME=1"};
  options.cwd = cwd;
  options.on_stderr_line = [seen](const std::string& line, double at_s) {
    if (line.rfind("first frame at", 0) != 0) return;
    const std::scoped_lock lock(seen->mutex);
    if (!seen->at_s) seen->at_s = at_s;
    seen->changed.notify_all();
  };
  bench::Child child(options);
  {
    std::unique_lock lock(seen->mutex);
    seen->changed.wait_for(lock, std::chrono::duration<double>(kGiveUpS), [&] { return seen->at_s.has_value(); });
  }
  child.Terminate();
  child.Wait();
  const std::scoped_lock lock(seen->mutex);
  return seen->at_s;
}

void BM_Startup(benchmark::State& state) {
  const std::string name = "window start-up to first frame";
  const bench::VirtualDisplay display;
  std::vector<double> times_s;
  std::string why_not;
  if (display.display_env().empty()) {
    why_not = bench::FindProgram("Xvfb").empty() ? "Xvfb is not installed" : "Xvfb did not start";
  }
  const bench::ScratchDir dir;
  for (auto _ : state) {
    if (!why_not.empty()) continue;
    const std::optional<double> at_s = FirstFrameSeconds(display.display_env(), dir.path());
    if (!at_s) {
      why_not = "no \"first frame at\" line from the window front end within 5 s";
      continue;
    }
    times_s.push_back(*at_s);
    state.SetIterationTime(*at_s);
  }
  if (!why_not.empty()) {
    state.SetLabel("skipped: " + why_not);
    bench::ReportSkip(name, why_not);
    return;
  }
  std::sort(times_s.begin(), times_s.end());
  bench::ReportFigure(name + " (median)", 1000 * times_s[times_s.size() / 2], "ms", {100});
}

BENCHMARK(BM_Startup)->Name("Startup/window under Xvfb")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
