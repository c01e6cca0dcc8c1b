#include "common/pacer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace frontends {

namespace {

constexpr auto kMaxLag = std::chrono::milliseconds(250);

// With QUORL_REPORT_PACING=1, one line on standard error each time the two
// clocks are anchored, so that a measurement outside the program can tell
// when each emulated instant was due on the host's steady clock.
void ReportAnchor(platform::Ticks time, Pacer::HostClock::time_point host) {
  static const bool asked = [] {
    const char* value = std::getenv("QUORL_REPORT_PACING");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  if (!asked) return;
  const auto host_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(host.time_since_epoch()).count();
  std::fprintf(stderr, "paced from tick %lld at steady %lld ns\n", static_cast<long long>(time),
               static_cast<long long>(host_ns));
}

}  // namespace

Pacer::HostClock::time_point Pacer::HostTimeOf(platform::Ticks time) const {
  const platform::Ticks elapsed = time - anchor_ticks_;
  // Ticks to nanoseconds: 25,175 ticks per microsecond.
  const auto ns = static_cast<std::int64_t>(static_cast<long double>(elapsed) * 1000.0L /
                                            static_cast<long double>(platform::kTicksPerUs));
  return anchor_host_ + std::chrono::nanoseconds(ns);
}

Pacer::HostClock::duration Pacer::WaitFor(platform::Ticks time) {
  const auto now = HostClock::now();
  if (!anchored_) {
    anchored_ = true;
    anchor_ticks_ = time;
    anchor_host_ = now;
    ReportAnchor(anchor_ticks_, anchor_host_);
    return HostClock::duration::zero();
  }
  const auto due = HostTimeOf(time);
  if (due > now) {
    std::this_thread::sleep_until(due);
    return HostClock::duration::zero();
  }
  if (now - due > kMaxLag) {
    anchor_ticks_ = time;
    anchor_host_ = now;
    ReportAnchor(anchor_ticks_, anchor_host_);
  }
  return now - due;
}

}  // namespace frontends
