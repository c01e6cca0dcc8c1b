/*
 * Collects benchmark results in one process-wide table and prints them beside their targets.
 * Benchmarks hand over finished figures, skips and ratio definitions while they run, and
 * per-iteration times arrive separately, keyed by benchmark name. PrintFigures joins the ratios
 * with those times, so it has to run after the benchmarks. These functions all take the table's
 * mutex, which is not recursive, so none may call another.
 */
#include "figures.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace bench {

namespace {

struct Figure {
  std::string name;
  double measured = 0;
  std::string unit;
  Target target{};
  std::string skipped;  // the reason, when there is no figure
  bool reference = false;  // shown without a target
};

// Holds names, not times: both are looked up in times_ns at print time, so a ratio can be
// registered before either benchmark is timed. They must match the recorded names exactly,
// suffixes such as "/real_time" included.
struct Ratio {
  std::string name;
  std::string subject;
  std::string baseline;
  double target_ratio = 0;
  bool reference = false;
};

struct Table {
  std::mutex mutex;
  std::vector<Figure> figures;
  std::vector<Ratio> ratios;
  std::map<std::string, double> times_ns;
};

Table& TheTable() {
  static Table table;
  return table;
}

bool Met(const Figure& f) {
  return f.target.better == Better::Lower ? f.measured <= f.target.value : f.measured >= f.target.value;
}

}  // namespace

void ReportFigure(const std::string& name, double measured, const std::string& unit, Target target) {
  Table& t = TheTable();
  const std::scoped_lock lock(t.mutex);
  // The library may call a benchmark function several times while settling on an iteration count,
  // so a row of the same name is replaced, not repeated.
  std::erase_if(t.figures, [&](const Figure& f) { return f.name == name; });
  t.figures.push_back({name, measured, unit, target, {}});
}

void ReportReference(const std::string& name, double measured, const std::string& unit) {
  Table& t = TheTable();
  const std::scoped_lock lock(t.mutex);
  std::erase_if(t.figures, [&](const Figure& f) { return f.name == name; });
  t.figures.push_back({name, measured, unit, {}, {}, true});
}

void ReportSkip(const std::string& name, const std::string& reason) {
  Table& t = TheTable();
  const std::scoped_lock lock(t.mutex);
  std::erase_if(t.figures, [&](const Figure& f) { return f.name == name; });
  t.figures.push_back({name, 0, {}, {}, reason});
}

void RegisterRatio(const std::string& name, const std::string& subject, const std::string& baseline,
                   double target_ratio) {
  Table& t = TheTable();
  const std::scoped_lock lock(t.mutex);
  std::erase_if(t.ratios, [&](const Ratio& r) { return r.name == name; });
  t.ratios.push_back({name, subject, baseline, target_ratio});
}

void RegisterReferenceRatio(const std::string& name, const std::string& subject, const std::string& baseline) {
  Table& t = TheTable();
  const std::scoped_lock lock(t.mutex);
  std::erase_if(t.ratios, [&](const Ratio& r) { return r.name == name; });
  t.ratios.push_back({name, subject, baseline, 0, true});
}

void RecordIterationTime(const std::string& benchmark_name, double time_ns) {
  Table& t = TheTable();
  const std::scoped_lock lock(t.mutex);
  t.times_ns[benchmark_name] = time_ns;
}

int PrintFigures() {
  Table& t = TheTable();
  const std::scoped_lock lock(t.mutex);
  std::vector<Figure> figures;
  for (const Ratio& r : t.ratios) {
    const auto subject = t.times_ns.find(r.subject);
    const auto baseline = t.times_ns.find(r.baseline);
    // A filter can leave either benchmark unrun; the ratio then gets no row.
    if (subject == t.times_ns.end() || baseline == t.times_ns.end()) continue;
    if (baseline->second <= 0) continue;
    // A subject at 45 ns over a baseline at 20 ns gives 2.25, which meets a target of 3. The row
    // goes into the local vector, so the stored table is unchanged.
    figures.push_back(
        {r.name, subject->second / baseline->second, "x", {r.target_ratio, Better::Lower}, {}, r.reference});
  }
  figures.insert(figures.end(), t.figures.begin(), t.figures.end());
  if (figures.empty()) return 0;

  int missed = 0;
  std::printf("\n%-44s %14s   %-16s %s\n", "figure", "measured", "target", "");
  for (const Figure& f : figures) {
    if (!f.skipped.empty()) {
      std::printf("%-44s %14s   %-16s skipped: %s\n", f.name.c_str(), "-", "-", f.skipped.c_str());
      continue;
    }
    if (f.reference) {
      std::printf("%-44s %12.4g %-2s %-16s for reference\n", f.name.c_str(), f.measured, f.unit.c_str(), "-");
      continue;
    }
    const bool met = Met(f);
    if (!met) ++missed;
    char target[32];
    std::snprintf(target, sizeof target, "%s %.4g %s", f.target.better == Better::Lower ? "<=" : ">=",
                  f.target.value, f.unit.c_str());
    if (met) {
      std::printf("%-44s %12.4g %-2s %-16s met\n", f.name.c_str(), f.measured, f.unit.c_str(), target);
    } else {
      // For positive values a miss gives a factor of at least 1 in both directions: 0.75 against
      // "<= 0.5" and 4 against ">= 6" both print 1.50x.
      const double factor = f.target.better == Better::Lower ? f.measured / f.target.value : f.target.value / f.measured;
      std::printf("%-44s %12.4g %-2s %-16s MISSED by %.2fx\n", f.name.c_str(), f.measured, f.unit.c_str(), target,
                  factor);
    }
  }
  return missed;
}

}  // namespace bench
