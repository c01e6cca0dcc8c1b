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

#include <array>
#include <cstdint>

namespace toolkit {

class Real48 {
 public:
  constexpr Real48() = default;

  static Real48 FromInt(std::int32_t value);
  // The nearest Real48 to a double (halves away from zero), for constants
  // such as 6.284 written in decimal.
  static Real48 FromDouble(double value);
  static Real48 FromBytes(const std::array<std::uint8_t, 6>& bytes);

  std::array<std::uint8_t, 6> Bytes() const;
  double ToDouble() const;
  bool IsZero() const { return exponent_ == 0; }
  bool IsNegative() const { return exponent_ != 0 && negative_; }
  std::uint8_t exponent() const { return exponent_; }
  // The 40-bit significand with its leading 1 (0 for zero).
  std::uint64_t significand() const { return exponent_ == 0 ? 0 : (fraction_ | (std::uint64_t{1} << 39)); }

  constexpr Real48(std::uint8_t exponent, bool negative, std::uint64_t fraction)
      : exponent_(exponent), negative_(negative), fraction_(fraction) {}

 private:
  std::uint8_t exponent_ = 0;
  bool negative_ = false;
  std::uint64_t fraction_ = 0;  // 39 bits, without the leading 1
};

Real48 Add(Real48 a, Real48 b);
Real48 Subtract(Real48 a, Real48 b);
Real48 Multiply(Real48 a, Real48 b);
Real48 Square(Real48 a);
Real48 Divide(Real48 a, Real48 b);
// -1, 0 or 1 as a is less than, equal to or greater than b.
int Compare(Real48 a, Real48 b);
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

}  // namespace toolkit
