#pragma once
// The figures that the benchmarks measure, each beside its target, printed
// as one table at the end of the run.

#include <string>

namespace bench {

enum class Better { Lower, Higher };

struct Target {
  double value = 0;
  Better better = Better::Lower;
};

void ReportFigure(const std::string& name, double measured, const std::string& unit, Target target);
// A figure shown for reference beside the others, with no target of its own.
void ReportReference(const std::string& name, double measured, const std::string& unit);
void ReportSkip(const std::string& name, const std::string& reason);

// A figure formed after the run: the per-iteration time of one benchmark
// over that of another, e.g. "Add/Real48" over "Add/double".
void RegisterRatio(const std::string& name, const std::string& subject, const std::string& baseline,
                   double target_ratio);
// The same, shown for reference with no target.
void RegisterReferenceRatio(const std::string& name, const std::string& subject, const std::string& baseline);
void RecordIterationTime(const std::string& benchmark_name, double time_ns);
// Turns the registered ratios into figures and prints every figure; returns
// how many missed their targets.
int PrintFigures();

}  // namespace bench
