#include "support/real48_reference.h"

#include "platform/runtime.h"

namespace testing_support::reference {

using arith::Real48;

namespace {

using Wide = unsigned __int128;

// A value taken apart: (-1)^negative * significand * 2^(exponent - 129 - 39),
// the significand holding its leading 1 at bit 39.
struct Parts {
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
};

Parts Split(Real48 r) { return Parts{r.IsNegative(), r.exponent(), r.significand()}; }

Real48 Join(bool negative, int exponent, std::uint64_t significand) {
  if (exponent > 255) {
    throw platform::RuntimeFault(platform::kErrorFloatingOverflow, platform::FaultSite::RealArithmetic);
  }
  if (exponent < 1) return Real48();
  return Real48(static_cast<std::uint8_t>(exponent), negative, significand - (std::uint64_t{1} << 39));
}

int TopBit(Wide value) {
  int top = -1;
  while (value != 0) {
    value >>= 1;
    ++top;
  }
  return top;
}

// value * 2^(exponent - 168) rounded to a 40-bit significand, halves away
// from zero: add half of the lowest kept bit, then cut.
Real48 RoundAndJoin(bool negative, int exponent, Wide value) {
  const int top = TopBit(value);
  if (top > 39) {
    const int dropped = top - 39;
    value = (value + (Wide{1} << (dropped - 1))) >> dropped;
    exponent += dropped;
    if (value == Wide{1} << 40) {
      value >>= 1;
      ++exponent;
    }
  } else {
    value <<= 39 - top;
    exponent -= 39 - top;
  }
  return Join(negative, exponent, static_cast<std::uint64_t>(value));
}

}  // namespace

Real48 Add(Real48 a, Real48 b) {
  if (b.IsZero()) return a;
  if (a.IsZero()) return b;
  Parts left = Split(a);
  Parts right = Split(b);
  // The operand of smaller exponent is the one shifted; on equal exponents
  // the left one (a shift of 0 either way).
  const bool right_is_larger = right.exponent > left.exponent;
  const Parts larger = right_is_larger ? right : left;
  const Parts smaller = right_is_larger ? left : right;
  const int gap = larger.exponent - smaller.exponent;
  if (gap >= 40) return Real48(static_cast<std::uint8_t>(larger.exponent), larger.negative,
                               larger.significand - (std::uint64_t{1} << 39));

  // Eight guard bits below each significand; whatever the shift moves below
  // them is gone.
  const Wide aligned_larger = Wide{larger.significand} << 8;
  const Wide aligned_smaller = (Wide{smaller.significand} << 8) >> gap;
  Wide magnitude = 0;
  bool negative = false;
  if (larger.negative == smaller.negative) {
    magnitude = aligned_larger + aligned_smaller;
    negative = larger.negative;
  } else if (aligned_larger >= aligned_smaller) {
    magnitude = aligned_larger - aligned_smaller;
    negative = larger.negative;
  } else {
    magnitude = aligned_smaller - aligned_larger;
    negative = smaller.negative;
  }
  if (magnitude == 0) return Real48();

  // Normalise to 48 bits (40 + 8 guard), then add half an ulp and cut.
  int exponent = larger.exponent;
  while (magnitude >= Wide{1} << 48) {
    magnitude >>= 1;
    ++exponent;
  }
  while (magnitude < Wide{1} << 47) {
    magnitude <<= 1;
    --exponent;
  }
  magnitude = (magnitude + (Wide{1} << 7)) >> 8;
  if (magnitude == Wide{1} << 40) {
    magnitude >>= 1;
    ++exponent;
  }
  return Join(negative, exponent, static_cast<std::uint64_t>(magnitude));
}

Real48 Subtract(Real48 a, Real48 b) {
  const Real48 negated_b = b.IsZero() ? b : Real48(b.exponent(), !b.IsNegative(), b.significand());
  return reference::Add(a, negated_b);
}

Real48 Multiply(Real48 a, Real48 b) {
  if (a.IsZero() || b.IsZero()) return Real48();
  const Parts x = Split(a);
  const Parts y = Split(b);
  // The exact product is x.significand * y.significand * 2^(x.e + y.e - 336).
  const Wide product = Wide{x.significand} * y.significand;
  return RoundAndJoin(x.negative != y.negative, x.exponent + y.exponent - 168, product);
}

Real48 Divide(Real48 a, Real48 b) {
  if (b.IsZero()) throw platform::RuntimeFault(platform::kErrorDivisionByZero, platform::FaultSite::RealDivide);
  if (a.IsZero()) return Real48();
  const Parts x = Split(a);
  const Parts y = Split(b);
  // 64 quotient bits beyond the binary point. floor(floor(q) / 2^k) is
  // floor(q / 2^k), so rounding the floored quotient rounds the exact one.
  const Wide quotient = (Wide{x.significand} << 64) / y.significand;
  return RoundAndJoin(x.negative != y.negative, x.exponent - y.exponent + 168 - 64, quotient);
}

}  // namespace testing_support::reference
