// One whole pass of the real program, headless at --speed=max, pinned to two
// cores: wall time without and with --dump, and peak memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "figures.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

// The best of the runs: the least disturbed by the rest of the machine.
struct Best {
  // Starts above any real wall time, so the first pass replaces it through std::min.
  double wall_s = 1e30;
  long max_rss_kb = 0;
  bool failed = false;
};

// Runs one pass per iteration, each in a fresh scratch directory, and keeps the shortest wall time
// and the largest memory peak. The first failure sets failed and ends the loop, so callers must
// check it before using the numbers.
Best RunPasses(benchmark::State& state, const std::vector<std::string>& extra_args) {
  Best best;
  for (auto _ : state) {
    const testing_support::ScratchDirectory dir;
    dir.AddFont();
    std::vector<std::string> args{"--frontend=headless", "--speed=max"};
    for (const std::string& a : extra_args) {
      // "DUMP" is a placeholder: the dump path lies inside the scratch directory, which does not
      // exist until the iteration starts.
      args.push_back(a == "DUMP" ? "--dump=" + (dir.path() / "dumps").string() : a);
    }
    // The program runs under a small launcher that reports its peak memory.
    args.insert(args.begin(), QUORL_BINARY);
    testing_support::ChildSetup setup;
    setup.program = QUORL_PEAK_MEMORY;
    setup.cpus = testing_support::TwoCores();
    const testing_support::ProgramResult r = testing_support::RunProgram(args, dir.path(), setup);
    // UseManualTime makes the library count this value, so creating the directory and copying the
    // font stay out of the result.
    state.SetIterationTime(r.wall_s);
    if (r.exit_code != 0) {
      best.failed = true;
      state.SkipWithError(("quorl exited with code " + std::to_string(r.exit_code)).c_str());
      break;
    }
    constexpr std::string_view kReport = "peak_kb ";
    // The launcher writes its report after the program has ended, so the last match is the right
    // one even if the program printed the same text. std::stol stops at the newline after the
    // number.
    const std::size_t report = r.err.rfind(kReport);
    if (report == std::string::npos) {
      best.failed = true;
      state.SkipWithError("quorl_peak_memory reported no peak");
      break;
    }
    best.wall_s = std::min(best.wall_s, r.wall_s);
    best.max_rss_kb = std::max(best.max_rss_kb, std::stol(r.err.substr(report + kReport.size())));
  }
  return best;
}

void BM_Pass(benchmark::State& state) {
  const Best best = RunPasses(state, {});
  if (best.failed) return;
  bench::ReportFigure("whole pass, headless, speed=max, 2 cores", best.wall_s, "s", {0.5});
  // ru_maxrss is in kilobytes on Linux, so 20480 becomes 20 and just meets the target.
  bench::ReportFigure("whole pass, peak memory (ru_maxrss)", static_cast<double>(best.max_rss_kb) / 1024.0, "MB",
                      {20});
}

void BM_PassWithDump(benchmark::State& state) {
  const Best best = RunPasses(state, {"DUMP"});
  if (best.failed) return;
  bench::ReportFigure("whole pass with --dump, 2 cores", best.wall_s, "s", {0.6});
  bench::ReportFigure("whole pass with --dump, peak memory", static_cast<double>(best.max_rss_kb) / 1024.0, "MB",
                      {20});
}

BENCHMARK(BM_Pass)->Name("Pass/headless, speed=max")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassWithDump)
    ->Name("Pass/headless, speed=max, --dump")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
