#pragma once
// With QUORL_REPORT_PLAYER=1, a front end says on standard error what the
// viewer's keys did, with the emulated instant on show, for tests:
// "paused at tick N", "resumed at tick N", and "shown at tick N" for each
// frame that comes while paused (a step, or where a seek landed).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session/control.h"

namespace frontends {

inline void ReportPlayer(const char* what, const session::Control* control) {
  static const bool asked = [] {
    const char* value = std::getenv("QUORL_REPORT_PLAYER");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  if (!asked || control == nullptr) return;
  std::fprintf(stderr, "%s at tick %lld\n", what, static_cast<long long>(control->State().now));
}

}  // namespace frontends
