#include "web/web_pacer.h"

namespace frontends {

namespace {
constexpr double kMaxLagMs = 250.0;
}

double WebPacer::DueMs(platform::Ticks time, double now_ms) {
  if (!anchored_) Reanchor(time, now_ms);
  const double due_ms =
      anchor_ms_ + static_cast<double>(time - anchor_ticks_) / static_cast<double>(platform::kTicksPerMs);
  if (now_ms - due_ms > kMaxLagMs) {
    Reanchor(time, now_ms);
    return now_ms;
  }
  return due_ms;
}

void WebPacer::Reanchor(platform::Ticks time, double now_ms) {
  anchored_ = true;
  anchor_ticks_ = time;
  anchor_ms_ = now_ms;
}

}  // namespace frontends
