#include "common/pacer.h"

#include <thread>

namespace frontends {

namespace {
constexpr auto kMaxLag = std::chrono::milliseconds(250);
}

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
  }
  return now - due;
}

}  // namespace frontends
