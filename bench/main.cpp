// quorl_bench's entry: runs every benchmark, then prints each figure beside
// its target (ratios such as Real48 / double are formed from the runs).

#include <benchmark/benchmark.h>

#include <vector>

#include "figures.h"

namespace {

class FigureReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
        bench::RecordIterationTime(run.benchmark_name(),
                                   run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations));
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::PrintFigures();
  benchmark::Shutdown();
  return 0;
}
