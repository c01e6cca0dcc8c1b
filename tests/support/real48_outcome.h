#pragma once
// The outcome of one six-byte real operation, for comparing two ways of
// computing it: the value's bytes, or the runtime fault it raised.

#include <array>
#include <cstdint>

#include "arith/real48.h"
#include "platform/runtime.h"

namespace testing_support {

struct Real48Outcome {
  std::array<std::uint8_t, 6> bytes{};
  int fault = 0;
  bool operator==(const Real48Outcome&) const = default;
};

template <typename Operation>
Real48Outcome Evaluate(Operation operation) {
  try {
    return Real48Outcome{operation().Bytes(), 0};
  } catch (const platform::RuntimeFault& fault) {
    return Real48Outcome{{}, fault.code()};
  }
}

}  // namespace testing_support
