// Host CPU while the window and terminal front ends play in real time: the
// process's CPU time over wall time between two instants, from
// /proc/PID/stat. The demo's busy waits are emulated time, so the title's
// holds and the interlude should cost next to nothing on the host.
//
// At --speed=max the title's three 10 s holds follow the 2.3 s jingle at
// once, and with --start-at=walk the interlude's 30 s follow the walk at
// once; the greetings scene plays at the default preset, for as long as its
// emulated time says.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "figures.h"
#include "platform/cost_table.h"
#include "platform/pc.h"
#include "scenes/scenes.h"
#include "support/child_process.h"
#include "support/host.h"
#include "support/scratch_directory.h"
#include "support/virtual_display.h"
#include "vga/surface.h"

namespace {

struct Window {
  std::vector<std::string> args;
  double from_s = 0;
  double to_s = 0;
};

struct Share {
  double cpu_s = 0;
  double wall_s = 0;
};

// The greetings scene's length in emulated seconds at the default preset.
double GreetingsSeconds() {
  platform::PcConfig config;
  config.costs = *platform::CostsForPreset(platform::DefaultPresetName());
  config.fixed_clock = platform::TimeOfDay{};
  config.console_fd = -1;
  driver::PowerOn(config);
  vga::EnterGraphicsMode();
  const platform::Ticks start = platform::g_pc.clock.now;
  scenes::GreetingsScene();
  return static_cast<double>(platform::g_pc.clock.now - start) / static_cast<double>(platform::kTicksPerSecond);
}

// Starts the runs side by side (each is measured on its own clock) and
// samples each at its window's ends; a run that ends early gives its
// exit code and first error line instead.
std::vector<std::optional<Share>> Measure(const std::vector<Window>& windows, const std::vector<std::string>& env,
                                          bool on_pty, std::string& why_not) {
  const testing_support::ScratchDirectory dir;
  dir.AddFont();
  std::vector<std::unique_ptr<testing_support::ChildProcess>> children;
  std::vector<std::shared_ptr<std::string>> first_errors;
  for (const Window& w : windows) {
    auto first_error = std::make_shared<std::string>();
    first_errors.push_back(first_error);
    testing_support::ChildSetup setup;
    setup.set_environment = env;
    setup.stdout_on_pty = on_pty;
    // Written before the child can end, read only after Wait.
    setup.on_stderr_line = [first_error](const std::string& line, double) {
      if (first_error->empty()) *first_error = line;
    };
    children.push_back(std::make_unique<testing_support::ChildProcess>(w.args, dir.path(), setup));
  }
  std::vector<std::optional<Share>> at_from(windows.size());  // CPU and wall seconds at the window's start
  std::vector<std::optional<Share>> shares(windows.size());
  // The windows are visited in the order of their instants.
  std::vector<std::pair<double, std::size_t>> instants;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    instants.emplace_back(windows[i].from_s, i);
    instants.emplace_back(windows[i].to_s, i + windows.size());
  }
  std::sort(instants.begin(), instants.end());
  for (const auto& [instant, key] : instants) {
    const std::size_t i = key % windows.size();
    children[i]->SleepUntil(instant);
    const std::optional<double> cpu = children[i]->CpuSeconds();
    const double wall_s = children[i]->SecondsSinceStart();
    if (!cpu) continue;
    if (key < windows.size()) {
      at_from[i] = Share{*cpu, wall_s};
    } else if (at_from[i]) {
      shares[i] = Share{*cpu - at_from[i]->cpu_s, wall_s - at_from[i]->wall_s};
    }
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i]->Signal(SIGTERM);
    const testing_support::ProgramResult r = children[i]->Wait();
    // A run still playing ends on SIGTERM with the break code 255.
    if (r.exit_code != 255) {
      shares[i].reset();
      why_not = "quorl " + windows[i].args.back() + " ended with code " + std::to_string(r.exit_code) +
                (first_errors[i]->empty() ? "" : ": " + *first_errors[i]);
    }
  }
  return shares;
}

void MeasureFrontEnd(benchmark::State& state, const std::string& front_end, const std::vector<std::string>& env,
                     bool on_pty) {
  const double greetings_s = GreetingsSeconds();
  const std::string frontend_arg = "--frontend=" + front_end;
  const std::vector<Window> windows = {
      {{frontend_arg, "--speed=max", "--start-at=title"}, 4.0, 14.0},
      {{frontend_arg, "--speed=max", "--start-at=walk"}, 2.0, 12.0},
      {{frontend_arg, "--start-at=greetings"}, 1.0, 1.0 + 0.8 * greetings_s},
  };
  std::string why_not;
  std::vector<std::optional<Share>> shares;
  for (auto _ : state) shares = Measure(windows, env, on_pty, why_not);
  const std::string name = front_end + " playback CPU";
  if (!shares[0] || !shares[1] || !shares[2]) {
    state.SetLabel("skipped: " + why_not);
    bench::ReportSkip(name, why_not);
    return;
  }
  const double quiet = (shares[0]->cpu_s + shares[1]->cpu_s) / (shares[0]->wall_s + shares[1]->wall_s);
  char label[96];
  std::snprintf(label, sizeof label, "greetings sampled %.1f s to %.1f s", windows[2].from_s, windows[2].to_s);
  state.SetLabel(label);
  bench::ReportFigure(name + ", title holds and interlude", 100 * quiet, "%", {5});
  bench::ReportFigure(name + ", greetings", 100 * shares[2]->cpu_s / shares[2]->wall_s, "%", {25});
}

void BM_Window(benchmark::State& state) {
  const testing_support::VirtualDisplay display;
  if (display.display().empty()) {
    for (auto _ : state) {
    }
    state.SetLabel("skipped: " + display.why_not());
    bench::ReportSkip("window playback CPU", display.why_not());
    return;
  }
  MeasureFrontEnd(state, "window", {display.Environment(), "SDL_AUDIODRIVER=dummy"}, false);
}

void BM_Terminal(benchmark::State& state) {
  MeasureFrontEnd(state, "terminal", {"TERM=xterm-256color", "COLORTERM=truecolor"}, true);
}

// The CPU time of every thread of a process, from the scheduler's own
// nanosecond count (/proc/PID/stat counts in hundredths of a second).
std::optional<double> ThreadsCpuSeconds(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  double total_ns = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    double ns = 0;
    if (stat >> ns) total_ns += ns;
  }
  if (error) return std::nullopt;
  return total_ns / 1e9;
}

// A paused window waits for events and does nothing else: its CPU over a
// few seconds paused, after the sound has played out and the device stopped.
void BM_WindowPaused(benchmark::State& state) {
  const std::string name = "window CPU while paused";
  const testing_support::VirtualDisplay display;
  std::string why_not = display.display().empty() ? display.why_not() : "";
  if (why_not.empty() && !testing_support::ToolAvailable("xdotool")) why_not = "xdotool is not installed";
  std::optional<double> share;
  for (auto _ : state) {
    if (!why_not.empty()) break;
    const testing_support::ScratchDirectory dir;
    dir.AddFont();
    auto paused = std::make_shared<std::atomic<bool>>(false);
    testing_support::ChildSetup setup;
    setup.set_environment = {display.Environment(), "SDL_AUDIODRIVER=dummy", "QUORL_REPORT_PLAYER=1"};
    setup.on_stderr_line = [paused](const std::string& line, double) {
      if (line.starts_with("paused at tick")) *paused = true;
    };
    testing_support::ChildProcess child({"--frontend=window", "--seek=greetings"}, dir.path(), setup);
    const std::string keys = display.Environment() + " xdotool search --sync --onlyvisible --name quorl windowfocus --sync key space";
    if (!testing_support::WaitUntil([&] { return std::system(keys.c_str()) == 0 && *paused; },
                                    std::chrono::seconds(20))) {
      why_not = "the window did not pause";
    } else {
      const double from_s = child.SecondsSinceStart() + 1.0;
      child.SleepUntil(from_s);
      const std::optional<double> cpu_from = ThreadsCpuSeconds(child.pid());
      child.SleepUntil(from_s + 5.0);
      const std::optional<double> cpu_to = ThreadsCpuSeconds(child.pid());
      if (cpu_from && cpu_to) share = (*cpu_to - *cpu_from) / 5.0;
    }
    child.Signal(SIGTERM);
    child.Wait();
  }
  if (!share) {
    state.SetLabel("skipped: " + why_not);
    bench::ReportSkip(name, why_not);
    return;
  }
  bench::ReportFigure(name, 100 * *share, "% of a core", {0.5});
}

BENCHMARK(BM_WindowPaused)->Name("Playback/window paused under Xvfb")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Window)->Name("Playback/window under Xvfb")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Terminal)->Name("Playback/terminal on a pty")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
