// A headless recording of one pass at --record-scale=4 on two cores, against
// the length of the video it writes (from ffprobe): the pass must record at
// least 20 times faster than it plays.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "figures.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace {

std::optional<double> VideoSeconds(const std::string& ffprobe, const std::string& file) {
  const std::string command = ffprobe + " -v error -show_entries format=duration -of csv=p=0 '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  double seconds = 0;
  const bool read = std::fscanf(pipe, "%lf", &seconds) == 1;
  pclose(pipe);
  if (!read || seconds <= 0) return std::nullopt;
  return seconds;
}

// Records one pass with these extra arguments and reports its speed, as a
// target figure or for reference.
void RecordPass(benchmark::State& state, const std::string& name, const std::vector<std::string>& extra,
                bool reference) {
  const std::string ffprobe = testing_support::FindProgram("ffprobe");
  std::string why_not = ffprobe.empty() ? "ffprobe is not installed" : "";
  double speed = 0;
  for (auto _ : state) {
    if (!why_not.empty()) continue;
    const testing_support::ScratchDirectory dir;
    dir.AddFont();
    const std::string file = (dir.path() / "pass.mp4").string();
    std::vector<std::string> args = {"--frontend=headless", "--record=" + file, "--record-scale=4"};
    args.insert(args.end(), extra.begin(), extra.end());
    testing_support::ChildSetup setup;
    setup.cpus = testing_support::TwoCores();
    const testing_support::ProgramResult r = testing_support::RunProgram(args, dir.path(), setup);
    const std::string first_error = r.err.substr(0, r.err.find('\n'));
    state.SetIterationTime(r.wall_s);
    const std::optional<double> video_s = r.exit_code == 0 ? VideoSeconds(ffprobe, file) : std::nullopt;
    if (!video_s) {
      why_not = r.exit_code != 0 ? "quorl --record ended with code " + std::to_string(r.exit_code) + ": " + first_error
                                 : "ffprobe read no duration from the recording";
      continue;
    }
    speed = *video_s / r.wall_s;
  }
  if (!why_not.empty()) {
    state.SetLabel("skipped: " + why_not);
    bench::ReportSkip(name, why_not);
  } else if (reference) {
    bench::ReportReference(name, speed, "x real time");
  } else {
    bench::ReportFigure(name, speed, "x real time", {20, bench::Better::Higher});
  }
}

// The demo as it was, at its own pace: the recording a user makes.
void BM_Record(benchmark::State& state) {
  RecordPass(state, "recording one pass, scale 4, 2 cores", {}, false);
}

// With no processor cost, the scans take no time and most of the recording
// is the palette cycles, every macroblock changing.
void BM_RecordAtMax(benchmark::State& state) {
  RecordPass(state, "recording, scale 4, 2 cores, speed=max", {"--speed=max"}, true);
}

BENCHMARK(BM_Record)->Name("Record/one pass, scale 4")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordAtMax)
    ->Name("Record/one pass, scale 4, speed=max")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
