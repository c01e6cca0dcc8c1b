// The fast Real48 arithmetic against the step-by-step reference, on
// arbitrary operand bytes: the same bytes or the same fault for add,
// subtract, multiply and divide; square is multiply by itself; compare and
// truncate agree with the values as doubles (every Real48 is one exactly).

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "arith/real48.h"
#include "platform/runtime.h"
#include "support/real48_outcome.h"
#include "support/real48_reference.h"

namespace {

using arith::Real48;

using Outcome = testing_support::Real48Outcome;
using testing_support::Evaluate;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  std::array<std::uint8_t, 6> first{};
  std::array<std::uint8_t, 6> second{};
  std::memcpy(first.data(), data, 6);
  std::memcpy(second.data(), data + 6, 6);
  const Real48 a = Real48::FromBytes(first);
  const Real48 b = Real48::FromBytes(second);

  Require(Evaluate([&] { return arith::Add(a, b); }) == Evaluate([&] { return testing_support::reference::Add(a, b); }));
  Require(Evaluate([&] { return arith::Subtract(a, b); }) ==
          Evaluate([&] { return testing_support::reference::Subtract(a, b); }));
  Require(Evaluate([&] { return arith::Multiply(a, b); }) ==
          Evaluate([&] { return testing_support::reference::Multiply(a, b); }));
  Require(Evaluate([&] { return arith::Divide(a, b); }) ==
          Evaluate([&] { return testing_support::reference::Divide(a, b); }));
  Require(Evaluate([&] { return arith::Square(a); }) == Evaluate([&] { return arith::Multiply(a, a); }));

  const double x = a.ToDouble();
  const double y = b.ToDouble();
  Require(arith::Compare(a, b) == (x < y ? -1 : x > y ? 1 : 0));
  const double whole = std::trunc(x);
  if (whole >= -2147483648.0 && whole <= 2147483647.0) {
    Require(arith::Truncate(a) == static_cast<std::int32_t>(whole));
  } else {
    bool faulted = false;
    try {
      arith::Truncate(a);
    } catch (const platform::RuntimeFault& fault) {
      faulted = fault.code() == platform::kErrorInvalidFloat;
    }
    Require(faulted);
  }
  return 0;
}
