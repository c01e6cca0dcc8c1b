#include "arith/real48.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

#include "platform/runtime.h"

namespace arith {

namespace {

constexpr int kBias = 129;

// floor(high:low / divisor); the quotient must fit in 64 bits.
std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
#if defined(__x86_64__)
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  asm("divq %[divisor]" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), [divisor] "r"(divisor) : "cc");
  return quotient;
#else
  const unsigned __int128 dividend = static_cast<unsigned __int128>(high) << 64 | low;
  return static_cast<std::uint64_t>(dividend / divisor);
#endif
}

}  // namespace

namespace real48_detail {

#if defined(__x86_64__) && defined(__GNUC__)
// CPUID 80000001h reports lzcnt in bit 5 of ECX.
const bool g_has_lzcnt = [] {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}();
#else
const bool g_has_lzcnt = false;
#endif

Real48 OutOfRange(std::int64_t packed_magnitude) {
  if (packed_magnitude < static_cast<std::int64_t>(Real48::kHiddenBit)) return Real48();
  throw platform::RuntimeFault(platform::kErrorFloatingOverflow, platform::FaultSite::RealArithmetic);
}


Real48 AddAnyPacked(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t magnitude_a = a & Real48::kMagnitudeMask;
  const std::uint64_t magnitude_b = b & Real48::kMagnitudeMask;
  if (magnitude_b == 0) return Real48::FromPacked(a);
  if (magnitude_a == 0) return Real48::FromPacked(b);
  const std::uint64_t exponent_a = magnitude_a >> 39;
  const std::uint64_t exponent_b = magnitude_b >> 39;
  // The significands with eight guard bits below.
  const std::uint64_t wide_a = ((a & Real48::kFractionMask) | Real48::kHiddenBit) << 8;
  const std::uint64_t wide_b = ((b & Real48::kFractionMask) | Real48::kHiddenBit) << 8;
  const bool b_larger = magnitude_b > magnitude_a;
  const std::uint64_t large = b_larger ? b : a;
  const std::uint64_t large_exponent = b_larger ? exponent_b : exponent_a;
  const std::uint64_t gap = b_larger ? exponent_b - exponent_a : exponent_a - exponent_b;
  const std::uint64_t wide_large = b_larger ? wide_b : wide_a;
  // The shift drops what falls below the guard bits; from a gap of 40 on
  // the smaller operand counts for nothing and the larger comes back as is.
  const std::uint64_t shifted_small = (b_larger ? wide_a : wide_b) >> (gap & 63);
  const std::uint64_t wide_small = gap >= 40 ? 0 : shifted_small;
  const std::int64_t exponent_part =
      static_cast<std::int64_t>(large_exponent) * (std::int64_t{1} << 39) - static_cast<std::int64_t>(Real48::kHiddenBit);
  if (((a ^ b) & Real48::kSignBit) == 0) {
    // A sum of like signs has its top bit at 47 or 48: half a unit in the
    // last place is added at either position, then cut.
    const std::uint64_t sum = wide_large + wide_small;
    const std::uint64_t carry = sum >> 48;
    const std::uint64_t rounded = carry != 0 ? (sum + (std::uint64_t{1} << 8)) >> 9 : (sum + (std::uint64_t{1} << 7)) >> 8;
    return Finish(exponent_part, static_cast<std::int64_t>((carry << 39) + rounded), large & Real48::kSignBit);
  }
  const std::uint64_t difference = wide_large - wide_small;
  const std::uint64_t top_two = difference >> 46;
  if (top_two != 0) [[likely]] {
    // Less than a bit lost: the top bit is at 46 or 47.
    const std::uint64_t high = top_two >> 1;
    const std::uint64_t rounded =
        high != 0 ? (difference + (std::uint64_t{1} << 7)) >> 8 : (difference + (std::uint64_t{1} << 6)) >> 7;
    return Finish(exponent_part - static_cast<std::int64_t>((high ^ 1) << 39), static_cast<std::int64_t>(rounded),
                  large & Real48::kSignBit);
  }
  if (difference == 0) return Real48();
  // Below 2^46 the operands were at most one place apart, so the lowest bit
  // that can be set is bit 7 and the result is exact: moved to the top, its
  // 40 bits are cut out whole.
  const int leading_zeros = LeadingZeros(difference);
  const std::uint64_t normalised = (difference << leading_zeros) >> 24;
  return Finish(exponent_part + (std::int64_t{16} - leading_zeros) * (std::int64_t{1} << 39),
                static_cast<std::int64_t>(normalised), large & Real48::kSignBit);
}

}  // namespace real48_detail

Real48 Real48::FromInt(std::int32_t value) {
  if (value == 0) return Real48();
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  const int top_bit = 63 - std::countl_zero(magnitude);
  const std::uint64_t significand = magnitude << (39 - top_bit);
  return Real48(static_cast<std::uint8_t>(kBias + top_bit), value < 0, significand);
}

Real48 Real48::FromDouble(double value) {
  if (!std::isfinite(value)) {
    throw platform::RuntimeFault(platform::kErrorFloatingOverflow, platform::FaultSite::RealArithmetic);
  }
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint64_t sign = bits >> 63;
  // Round the 52-bit fraction to 39 bits on the magnitude's bit pattern:
  // half away from zero, a carry stepping the exponent.
  const std::uint64_t magnitude = ((bits & ~(std::uint64_t{1} << 63)) + (std::uint64_t{1} << 12)) >> 13;
  const auto double_exponent = static_cast<std::int64_t>(magnitude >> 39);
  if (double_exponent == 0) return Real48();  // zero or subnormal: far below 2^-128
  const std::int64_t exponent = double_exponent - 1023 + kBias;
  return real48_detail::Finish(exponent * (std::int64_t{1} << 39) + static_cast<std::int64_t>(magnitude & kFractionMask),
                               sign != 0 ? kSignBit : 0);
}

Real48 Real48::FromBytes(const std::array<std::uint8_t, 6>& bytes) {
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = fraction << 8 | bytes[static_cast<std::size_t>(i)];
  return Real48(bytes[0], (bytes[5] & 0x80) != 0, fraction);
}

std::array<std::uint8_t, 6> Real48::Bytes() const {
  std::array<std::uint8_t, 6> bytes{};
  bytes[0] = exponent();
  const std::uint64_t fraction = packed_ & kFractionMask;
  for (std::size_t i = 1; i <= 5; ++i) bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
  if (IsNegative()) bytes[5] = static_cast<std::uint8_t>(bytes[5] | 0x80);
  return bytes;
}

double Real48::ToDouble() const {
  if (IsZero()) return 0.0;
  // Every Real48 is a double: the exponent fits and the fraction takes the
  // top 39 of the 52 fraction bits.
  const std::uint64_t bits = (IsNegative() ? std::uint64_t{1} << 63 : 0) |
                             (static_cast<std::uint64_t>(exponent()) - kBias + 1023) << 52 | (packed_ & kFractionMask) << 13;
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

Real48 Divide(Real48 a, Real48 b) {
  if (b.IsZero()) throw platform::RuntimeFault(platform::kErrorDivisionByZero, platform::FaultSite::RealDivide);
  if (a.IsZero()) return Real48();
  const std::uint64_t dividend = a.significand();
  const std::uint64_t divisor = b.significand();
  // floor(dividend * 2^41 / divisor) lies in (2^40, 2^42): one bit beyond
  // the 40 kept is all that rounding half away from zero needs.
  const std::uint64_t quotient = DivideWide(dividend >> 23, dividend << 41, divisor);
  const std::uint64_t carry = quotient >> 41;
  const std::uint64_t rounded = carry != 0 ? ((quotient >> 1) + 1) >> 1 : (quotient + 1) >> 1;
  const std::int64_t exponent = std::int64_t{a.exponent()} - std::int64_t{b.exponent()} + 128 + static_cast<std::int64_t>(carry);
  return real48_detail::Finish(exponent * (std::int64_t{1} << 39) + static_cast<std::int64_t>(rounded - Real48::kHiddenBit),
                               (a.packed() ^ b.packed()) & Real48::kSignBit);
}

std::int32_t Truncate(Real48 a) {
  if (a.IsZero() || a.exponent() < kBias) return 0;
  const int power = a.exponent() - kBias;  // the value's integer part has power + 1 bits
  const bool negative = a.IsNegative();
  // |value| < 2^31, or a negative value whose integer part is -2^31 (its
  // fraction may still hold bits below the point).
  if (power > 31 || (power == 31 && !(negative && (a.significand() >> 8) == (std::uint64_t{1} << 31)))) {
    throw platform::RuntimeFault(platform::kErrorInvalidFloat, platform::FaultSite::RealTruncate);
  }
  const std::uint64_t magnitude = a.significand() >> (39 - power);
  return static_cast<std::int32_t>(negative ? std::uint64_t{0} - magnitude : magnitude);
}

Real48 Sine(Real48 radians) {
  // A double sine is good to about 1e-16 over the demo's angles, far inside
  // the 40-bit rounding that follows.
  return Real48::FromDouble(std::sin(radians.ToDouble()));
}

}  // namespace arith
