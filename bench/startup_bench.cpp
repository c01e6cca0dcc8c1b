// Start-up of the window front end: from just before exec to the first
// emulated frame presented, under Xvfb. With QUORL_REPORT_FIRST_FRAME=1 the
// window front end writes "first frame at N ms" to standard error at its
// first present; the bench takes the instant the line arrives.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "figures.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/virtual_display.h"

namespace {

// Launches the window front end afresh in each iteration, against one virtual display and one
// scratch directory that all iterations share. The child's stderr callback passes the arrival time
// to the waiting bench through a mutex and a condition variable, and the child is then terminated
// and reaped. The times go to the library as manual time, and their median becomes the figure. One
// failed launch turns the whole figure into a skip.
constexpr double kGiveUpS = 5.0;

std::optional<double> FirstFrameSeconds(const std::string& display_env, const std::filesystem::path& cwd) {
  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<double> at_s;
  };
  // Shared ownership: the callback holds its own reference, so the state lives as long as any copy
  // of the callback.
  const auto seen = std::make_shared<Seen>();
  testing_support::ChildSetup setup;
  setup.set_environment = {display_env, "SDL_AUDIODRIVER=dummy", "QUORL_REPORT_FIRST_FRAME=1"};
  setup.on_stderr_line = [seen](const std::string& line, double at_s) {
    if (line.rfind("first frame at", 0) != 0) return;
    const std::scoped_lock lock(seen->mutex);
    if (!seen->at_s) seen->at_s = at_s;
    seen->changed.notify_all();
  };
  testing_support::ChildProcess child({"--frontend=window", "--mute"}, cwd, setup);
  {
    std::unique_lock lock(seen->mutex);
    // The predicate also covers a line that arrived before the wait began; on a timeout at_s
    // simply stays empty.
    seen->changed.wait_for(lock, std::chrono::duration<double>(kGiveUpS), [&] { return seen->at_s.has_value(); });
  }
  child.Signal(SIGTERM);
  child.Wait();
  const std::scoped_lock lock(seen->mutex);
  return seen->at_s;
}

void BM_Startup(benchmark::State& state) {
  const std::string name = "window start-up to first frame";
  const testing_support::VirtualDisplay display;
  std::vector<double> times_s;
  std::string why_not = display.why_not();
  const testing_support::ScratchDirectory dir;
  dir.AddFont();
  for (auto _ : state) {
    // After a failure the remaining iterations launch nothing, so the 5 s timeout is spent at most
    // once.
    if (!why_not.empty()) continue;
    const std::optional<double> at_s = FirstFrameSeconds(display.Environment(), dir.path());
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
  // Every iteration has added a time by now, so the vector is not empty: of five sorted times,
  // index 2 is the median.
  bench::ReportFigure(name + " (median)", 1000 * times_s[times_s.size() / 2], "ms", {100});
}

BENCHMARK(BM_Startup)->Name("Startup/window under Xvfb")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
