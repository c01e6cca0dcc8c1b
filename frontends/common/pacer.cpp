#include "common/pacer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace frontends {

namespace {

// With QUORL_REPORT_PACING=1, one line on standard error each time the two
// clocks are anchored, so that a measurement outside the program can tell
// when each emulated instant was due on the host's steady clock.
void ReportAnchor(platform::Ticks time, double host_ms) {
  static const bool asked = [] {
    const char* value = std::getenv("QUORL_REPORT_PACING");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  if (!asked) return;
  std::fprintf(stderr, "paced from tick %lld at steady %lld ns\n", static_cast<long long>(time),
               static_cast<long long>(host_ms * 1e6));
}

double MsOf(Pacer::HostClock::time_point at) {
  return std::chrono::duration<double, std::milli>(at.time_since_epoch()).count();
}

Pacer::HostClock::duration Duration(double ms) {
  return std::chrono::duration_cast<Pacer::HostClock::duration>(std::chrono::duration<double, std::milli>(ms));
}

}  // namespace

Pacer::HostClock::time_point Pacer::HostTimeOf(platform::Ticks time) const {
  return HostClock::time_point(Duration(rule_.HostMsOf(time)));
}

Pacer::HostClock::duration Pacer::WaitFor(platform::Ticks time) {
  const PacingRule::Due due = rule_.DueAt(time, MsOf(HostClock::now()));
  if (due.anchored) ReportAnchor(time, due.due_ms);
  if (due.lag_ms > 0.0) return Duration(due.lag_ms);
  if (!due.anchored) std::this_thread::sleep_until(HostClock::time_point(Duration(due.due_ms)));
  return HostClock::duration::zero();
}

}  // namespace frontends
