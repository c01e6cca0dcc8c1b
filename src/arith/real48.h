#pragma once
// The six-byte real of the demo's arithmetic.
//
// Byte 0: exponent e, biased by 129; e = 0 is the value 0. Bytes 1..5: the
// 39-bit fraction, least significant byte first, with the sign in bit 7 of
// byte 5. For e != 0 the value is (-1)^sign * (1 + f / 2^39) * 2^(e - 129).
// 1.0 is 81h 00 00 00 00 00.
//
// Multiply and divide round the exact result to nearest, halves away from
// zero. Add and subtract align the operand of smaller exponent with eight
// guard bits, drop what falls below them, normalise and round half away from
// zero; operands 40 or more binary places apart give the larger unchanged.
// Results below the smallest exponent become 0. Overflow is runtime error
// 205, division by zero 200, a truncation outside 32 bits 207.
//
// These operations are pure: they charge no emulated time, so the scenes
// charge what their arithmetic costs themselves.
//
// In memory a value is packed into 48 bits as sign (bit 47), exponent
// (bits 39..46) and fraction (bits 0..38). Magnitudes then order as plain
// integers, and a rounding carry out of the fraction steps the exponent by
// itself. The arithmetic is inline because the Mandelbrot scan spends nearly
// all of its host time here.

#include <array>
#include <bit>
#include <cstdint>

namespace arith {

class Real48 {
 public:
  static constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 39) - 1;
  static constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 39;
  static constexpr std::uint64_t kMagnitudeMask = (std::uint64_t{1} << 47) - 1;
  static constexpr std::uint64_t kSignBit = std::uint64_t{1} << 47;

  constexpr Real48() = default;
  constexpr Real48(std::uint8_t exponent, bool negative, std::uint64_t fraction)
      : packed_(exponent == 0 ? 0
                              : (negative ? kSignBit : 0) | std::uint64_t{exponent} << 39 |
                                    (fraction & kFractionMask)) {}

  static Real48 FromInt(std::int32_t value);
  // The nearest Real48 to a double (halves away from zero), for constants
  // such as 6.284 written in decimal.
  static Real48 FromDouble(double value);
  static Real48 FromBytes(const std::array<std::uint8_t, 6>& bytes);
  // The caller guarantees a canonical value: exponent 0 only with all bits 0.
  static constexpr Real48 FromPacked(std::uint64_t packed) {
    Real48 r;
    r.packed_ = packed;
    return r;
  }

  std::array<std::uint8_t, 6> Bytes() const;
  double ToDouble() const;
  constexpr std::uint64_t packed() const { return packed_; }
  constexpr bool IsZero() const { return packed_ == 0; }
  constexpr bool IsNegative() const { return (packed_ & kSignBit) != 0; }
  constexpr std::uint8_t exponent() const { return static_cast<std::uint8_t>(packed_ >> 39); }
  // The 40-bit significand with its leading 1 (0 for zero).
  constexpr std::uint64_t significand() const {
    return packed_ == 0 ? 0 : (packed_ & kFractionMask) | kHiddenBit;
  }

 private:
  std::uint64_t packed_ = 0;
};

namespace real48_detail {

// A result packed as exponent << 39 plus a significand in [2^39, 2^40]
// (minus the hidden bit) that fell outside 1..255: 0 below, fault 205 above.
Real48 OutOfRange(std::int64_t packed_magnitude);

inline Real48 Finish(std::int64_t packed_magnitude, std::uint64_t sign) {
  // One unsigned comparison covers both ends of the exponent range.
  if (static_cast<std::uint64_t>(packed_magnitude) - Real48::kHiddenBit >=
      Real48::kMagnitudeMask + 1 - Real48::kHiddenBit) [[unlikely]] {
    return OutOfRange(packed_magnitude);
  }
  return Real48::FromPacked(static_cast<std::uint64_t>(packed_magnitude) | sign);
}

// The same for a result given as exponent part plus significand part: the
// sign is added to the exponent part while the significand is still being
// rounded, so no step follows the last addition.
inline Real48 Finish(std::int64_t exponent_part, std::int64_t significand_part, std::uint64_t sign) {
  const std::int64_t packed_magnitude = exponent_part + significand_part;
  if (static_cast<std::uint64_t>(packed_magnitude) - Real48::kHiddenBit >=
      Real48::kMagnitudeMask + 1 - Real48::kHiddenBit) [[unlikely]] {
    return OutOfRange(packed_magnitude);
  }
  return Real48::FromPacked(static_cast<std::uint64_t>(exponent_part + static_cast<std::int64_t>(sign)) +
                            static_cast<std::uint64_t>(significand_part));
}

// Set at start-up when the processor has lzcnt, one cycle where bsr takes
// four on the cancellation path below. Read before it is set, it is false
// and the plain count serves.
extern const bool g_has_lzcnt;

// The leading zero bits of x, which is not 0.
inline int LeadingZeros(std::uint64_t x) {
#if defined(__LZCNT__) || !defined(__x86_64__) || !defined(__GNUC__)
  return std::countl_zero(x);
#else
  if (g_has_lzcnt) {
    std::uint64_t zeros = 0;
    asm("lzcnt %1, %0" : "=r"(zeros) : "r"(x) : "cc");
    return static_cast<int>(zeros);
  }
  return std::countl_zero(x);
#endif
}

// a + b on packed values, b's sign already flipped for a subtraction, for
// every operand: zeros and the ends of the exponent range included.
Real48 AddAnyPacked(std::uint64_t a, std::uint64_t b);

// if_greater when x > y (unsigned), else otherwise, by a conditional move:
// the data decide at random, and the compiler would branch.
inline std::uint64_t SelectIfGreater(std::uint64_t x, std::uint64_t y, std::uint64_t if_greater,
                                     std::uint64_t otherwise) {
#if defined(__x86_64__) && defined(__GNUC__)
  asm("cmp %[y], %[x]\n\tcmova %[if_greater], %[result]"
      : [result] "+r"(otherwise)
      : [x] "r"(x), [y] "r"(y), [if_greater] "r"(if_greater)
      : "cc");
  return otherwise;
#else
  return x > y ? if_greater : otherwise;
#endif
}

// a + b on packed values for the common case. The larger operand is never
// taken apart: its sign and exponent ride in the top bits while the aligned
// smaller significand is added to or taken from its own, and only where the
// result's top bit lands picks between two roundings.
[[gnu::always_inline]] inline Real48 AddOrdered(std::uint64_t large, std::uint64_t small, std::uint64_t large_magnitude,
                                                std::uint64_t small_magnitude) {
  const std::uint64_t large_exponent = large_magnitude >> 39;
  const std::uint64_t gap = large_exponent - (small_magnitude >> 39);
  // From exponent 41 on no cancellation falls below the smallest exponent,
  // and up to 253 no rounding carry passes the largest. Zero has exponent
  // 0: two zeros fail the range, one zero beside a number in range is 41 or
  // more places below it.
  if (large_exponent - 41 > 253 - 41) [[unlikely]] return AddAnyPacked(large, small);
  if (gap >= 40) return Real48::FromPacked(large);
  // The smaller significand with eight guard bits, aligned; the shift drops
  // whatever falls below them.
  const std::uint64_t shifted = (((small & Real48::kFractionMask) | Real48::kHiddenBit) << 8) >> gap;
  // The larger significand without its leading 1, at the same scale.
  const std::uint64_t fraction = (large & Real48::kFractionMask) << 8;
  if (((large ^ small) & Real48::kSignBit) == 0) {
    // The sum reaches 2^48, a carry, when shifted passes this.
    const std::uint64_t no_carry_limit = ((std::uint64_t{1} << 47) - 1) - fraction;
    // Half an ulp added at bit 7 or, after a carry, at bit 8, then cut; on
    // a carry the exponent part rises by one and the significand part is
    // halved.
    const std::uint64_t plain = ((large << 8) + (std::uint64_t{1} << 7) + shifted) >> 8;
    const std::uint64_t carried = ((large << 9) + no_carry_limit + (std::uint64_t{1} << 8) + 1 + shifted) >> 9;
    return Real48::FromPacked(SelectIfGreater(shifted, no_carry_limit, carried, plain));
  }
  // Unlike signs: the difference of the significands (never negative) loses
  // its top bit when shifted passes the larger fraction.
  const std::uint64_t difference = fraction + (std::uint64_t{1} << 47) - shifted;
  if (difference < std::uint64_t{1} << 46) [[unlikely]] {
    // More than one place lost: the operands were at most one place apart,
    // so the lowest bit that can be set is bit 7 and the result is exact:
    // moved to the top, its 40 bits are cut out whole.
    if (difference == 0) return Real48();
    const int leading_zeros = LeadingZeros(difference);
    const std::uint64_t normalised = (difference << leading_zeros) >> 24;
    return Real48::FromPacked((large & ~Real48::kFractionMask) + normalised -
                              (static_cast<std::uint64_t>(leading_zeros - 15) << 39));
  }
  const std::uint64_t plain = ((large << 8) + (std::uint64_t{1} << 7) - shifted) >> 8;
  // One place lost: half an ulp at bit 6, the exponent part one lower.
  const std::uint64_t lowered = ((large << 7) + (fraction >> 1) + (std::uint64_t{1} << 6) - shifted) >> 7;
  return Real48::FromPacked(SelectIfGreater(shifted, fraction, lowered, plain));
}

inline Real48 AddPacked(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t magnitude_a = a & Real48::kMagnitudeMask;
  const std::uint64_t magnitude_b = b & Real48::kMagnitudeMask;
  // Two copies, one for each order, spare the moves that would put the
  // operands into the same registers.
  if (magnitude_b > magnitude_a) return AddOrdered(b, a, magnitude_b, magnitude_a);
  return AddOrdered(a, b, magnitude_a, magnitude_b);
}

}  // namespace real48_detail

inline Real48 Add(Real48 a, Real48 b) { return real48_detail::AddPacked(a.packed(), b.packed()); }

inline Real48 Subtract(Real48 a, Real48 b) {
  // A zero b flipped this way has a zero magnitude, which AddPacked treats
  // as zero: a comes back unchanged.
  return real48_detail::AddPacked(a.packed(), b.packed() ^ Real48::kSignBit);
}

inline Real48 Multiply(Real48 a, Real48 b) {
  const std::uint64_t x = a.packed();
  const std::uint64_t y = b.packed();
  if (x == 0 || y == 0) return Real48();
  // The significands at the top of 64 bits: the exponent's low bit lands
  // on bit 63 and is overwritten by the leading 1.
  const std::uint64_t top_x = x << 24 | std::uint64_t{1} << 63;
  const std::uint64_t top_y = y << 24 | std::uint64_t{1} << 63;
  // The high word is the exact 80-bit product without its low 16 bits, which
  // lie below the rounding bit either way.
  const auto high = static_cast<std::uint64_t>((static_cast<unsigned __int128>(top_x) * top_y) >> 64);
  const std::uint64_t carry = high >> 63;
  // Half a unit in the last place added at either position, then cut; the
  // sum stays below 2^64 because high is below 2^64 - 2^25.
  const std::uint64_t rounded = carry != 0 ? (high + (std::uint64_t{1} << 23)) >> 24 : (high + (std::uint64_t{1} << 22)) >> 23;
  // The exponent's part is formed while the multiplier works.
  const auto base = static_cast<std::int64_t>(((x & Real48::kMagnitudeMask) >> 39) + ((y & Real48::kMagnitudeMask) >> 39)) - 129;
  const std::int64_t packed_base = base * (std::int64_t{1} << 39) - static_cast<std::int64_t>(Real48::kHiddenBit);
  return real48_detail::Finish(packed_base, static_cast<std::int64_t>((carry << 39) + rounded),
                               (x ^ y) & Real48::kSignBit);
}

inline Real48 Square(Real48 a) { return Multiply(a, a); }

Real48 Divide(Real48 a, Real48 b);

// -1, 0 or 1 as a is less than, equal to or greater than b.
inline int Compare(Real48 a, Real48 b) {
  const auto key = [](Real48 r) {
    const auto magnitude = static_cast<std::int64_t>(r.packed() & Real48::kMagnitudeMask);
    return r.IsNegative() ? -magnitude : magnitude;
  };
  const std::int64_t ka = key(a);
  const std::int64_t kb = key(b);
  return (ka > kb) - (ka < kb);
}

std::int32_t Truncate(Real48 a);
Real48 Sine(Real48 radians);

inline Real48 operator+(Real48 a, Real48 b) { return Add(a, b); }
inline Real48 operator-(Real48 a, Real48 b) { return Subtract(a, b); }
inline Real48 operator*(Real48 a, Real48 b) { return Multiply(a, b); }
inline Real48 operator/(Real48 a, Real48 b) { return Divide(a, b); }
inline bool operator<(Real48 a, Real48 b) { return Compare(a, b) < 0; }
inline bool operator>(Real48 a, Real48 b) { return Compare(a, b) > 0; }
inline bool operator<=(Real48 a, Real48 b) { return Compare(a, b) <= 0; }
inline bool operator>=(Real48 a, Real48 b) { return Compare(a, b) >= 0; }
inline bool operator==(Real48 a, Real48 b) { return Compare(a, b) == 0; }

}  // namespace arith
