// quorl_bench's entry: runs every benchmark, then sets each "<name>/Real48"
// result against its "<name>/double" twin and prints the ratio next to the
// 4x target.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        time_per_iteration_ns_[run.benchmark_name()] =
            run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    constexpr double kTargetRatio = 4.0;
    const std::string suffix = "/Real48";
    for (const auto& [name, real48_ns] : time_per_iteration_ns_) {
      if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
      const std::string base = name.substr(0, name.size() - suffix.size());
      const auto twin = time_per_iteration_ns_.find(base + "/double");
      if (twin == time_per_iteration_ns_.end() || twin->second <= 0) continue;
      const double ratio = real48_ns / twin->second;
      std::printf("%-24s Real48 / double = %5.2fx (target <= %.0fx) %s\n", base.c_str(), ratio, kTargetRatio,
                  ratio <= kTargetRatio ? "met" : "MISSED");
    }
  }

 private:
  std::map<std::string, double> time_per_iteration_ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
