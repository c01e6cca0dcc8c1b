#include "arith/real48.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include "platform/runtime.h"
#include "support/real48_outcome.h"
#include "support/real48_reference.h"

namespace {

using arith::Real48;
using Bytes = std::array<std::uint8_t, 6>;

constexpr std::uint64_t kAllOnes = Real48::kFractionMask;

Real48 Make(int exponent, bool negative, std::uint64_t fraction) {
  return Real48(static_cast<std::uint8_t>(exponent), negative, fraction);
}

Real48 D(double value) { return Real48::FromDouble(value); }

void ExpectFault(const std::function<void()>& operation, int code, platform::FaultSite site) {
  try {
    operation();
    ADD_FAILURE() << "no fault raised, expected " << code;
  } catch (const platform::RuntimeFault& fault) {
    EXPECT_EQ(fault.code(), code);
    EXPECT_EQ(fault.site(), site);
  }
}

TEST(Real48Test, GivenDecimalConstantsWhenEncodedThenBytesAreExact) {
  struct Case {
    double value;
    Bytes bytes;
  };
  const Case cases[] = {
      {6.284, {0x83, 0x02, 0x2B, 0x87, 0x16, 0x49}},
      {10.0, {0x84, 0x00, 0x00, 0x00, 0x00, 0x20}},
      {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {-1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {0.5, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {-2.5, {0x82, 0x00, 0x00, 0x00, 0x00, 0xA0}},
      // 0.1 = 1.6 * 2^-4; 0.6 * 2^39 = ...332.8 rounds up to ...CCCD.
      {0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
      {0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const Real48 r = D(c.value);
    EXPECT_EQ(r.Bytes(), c.bytes) << c.value;
    EXPECT_EQ(Real48::FromBytes(c.bytes).Bytes(), c.bytes) << c.value;
  }
  EXPECT_EQ(D(6.284).ToDouble(), 6.283999999999651);
}

TEST(Real48Test, GivenIntegersWhenConvertedThenExactAndTruncateBack) {
  const std::int32_t values[] = {0, 1, -1, 319, -32768, 65535, std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::min()};
  for (std::int32_t v : values) {
    const Real48 r = Real48::FromInt(v);
    EXPECT_EQ(r.ToDouble(), static_cast<double>(v));
    EXPECT_EQ(arith::Truncate(r), v);
  }
  EXPECT_EQ(Real48::FromInt(std::numeric_limits<std::int32_t>::min()).Bytes(),
            (Bytes{0xA0, 0x00, 0x00, 0x00, 0x00, 0x80}));
}

TEST(Real48Test, GivenZeroExponentWithStrayBitsWhenReadThenItIsZero) {
  const Real48 r = Real48::FromBytes({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_TRUE(r.IsZero());
  EXPECT_FALSE(r.IsNegative());
  EXPECT_EQ(r, Real48());
  EXPECT_EQ(r.Bytes(), (Bytes{}));
}

TEST(Real48Test, GivenFractionsWhenTruncatedThenRoundTowardZero) {
  EXPECT_EQ(arith::Truncate(D(2.9)), 2);
  EXPECT_EQ(arith::Truncate(D(-2.9)), -2);
  EXPECT_EQ(arith::Truncate(D(0.999)), 0);
  EXPECT_EQ(arith::Truncate(D(-0.5)), 0);
  EXPECT_EQ(arith::Truncate(D(-198.9999)), -198);
  // Just beyond -2^31, the truncated value is still -2^31.
  EXPECT_EQ(arith::Truncate(D(-2147483648.5)), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(arith::Truncate(D(2147483647.5)), std::numeric_limits<std::int32_t>::max());
}

TEST(Real48Test, GivenValuesOutsideInt32WhenTruncatedThenFault207) {
  for (double v : {2147483648.0, -2147483649.0, 1e20, -1e30}) {
    ExpectFault([&] { arith::Truncate(D(v)); }, platform::kErrorInvalidFloat, platform::FaultSite::RealTruncate);
  }
}

TEST(Real48Test, GivenExactHalfwayProductsWhenMultipliedThenHalvesRoundAwayFromZero) {
  // (1 + 3 ulp) * 1.5 = 1.5 + 4.5 ulp: away from zero gives 5 ulp (to even would give 4).
  const Real48 a = Make(0x81, false, 3);
  const Real48 b = D(1.5);
  EXPECT_EQ(a * b, Make(0x81, false, (std::uint64_t{1} << 38) + 5));
  EXPECT_EQ(D(-1.5) * a, Make(0x81, true, (std::uint64_t{1} << 38) + 5));
  // (1 + 1 ulp)^2 = 1 + 2 ulp + 2^-78: the tail below half an ulp is cut.
  EXPECT_EQ(arith::Square(Make(0x81, false, 1)), Make(0x81, false, 2));
}

TEST(Real48Test, GivenProductJustBelowTwoWhenMultipliedThenRoundsUpToNextPower) {
  // These significands multiply to 2^79 - 2^38 + 211010230216: within half an ulp of 2.
  const Real48 a = Make(0x81, false, 0x51E6C3F339);
  const Real48 b = Make(0x81, false, 0x1C1C82EE08);
  EXPECT_EQ((a * b).Bytes(), (Bytes{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real48Test, GivenQuotientsWhenDividedThenNearestValue) {
  // 2^41 / 3 = ...850.67 rounds up: 1/3 is 7Fh ABh AAh AAh AAh 2Ah.
  EXPECT_EQ((D(1.0) / D(3.0)).Bytes(), (Bytes{0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}));
  EXPECT_EQ((D(-2.0) / D(3.0)).Bytes(), (Bytes{0x80, 0xAB, 0xAA, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(D(10.0) / D(4.0), D(2.5));
  EXPECT_EQ(Real48() / D(3.0), Real48());
}

TEST(Real48Test, GivenHalfwaySumsWhenAddedThenHalvesRoundAwayFromZero) {
  // 1 + 2.5 ulp: the aligned operand has exactly 128 in its guard bits.
  const Real48 two_and_half_ulps = Make(0x81 - 38, false, std::uint64_t{1} << 37);
  EXPECT_EQ(D(1.0) + two_and_half_ulps, Make(0x81, false, 3));
  EXPECT_EQ(D(-1.0) - two_and_half_ulps, Make(0x81, true, 3));
  // (2 - 1/2 ulp of [2,4)) rounds up to 4: a carry out of the significand.
  EXPECT_EQ(Make(0x81, false, kAllOnes) + D(2.0), D(4.0));
}

TEST(Real48Test, GivenBitsBelowTheGuardBitsWhenSubtractedThenTheyAreDropped) {
  // b = (1.25 + 2^-39) * 2^-39: its last bit falls below the guard bits, so
  // 1 - b rounds as 1 - 2.5 ulp' (to 1 - 2 ulp') where exact rounding of
  // 1 - (2.5 + tiny) ulp' would give 1 - 3 ulp'.
  const Real48 b = Make(0x81 - 39, false, (std::uint64_t{1} << 37) + 1);
  EXPECT_EQ((D(1.0) - b).Bytes(), (Bytes{0x80, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F}));
}

TEST(Real48Test, GivenEqualOrNearlyEqualValuesWhenSubtractedThenCancellationIsExact) {
  const Real48 x = D(6.284);
  EXPECT_TRUE((x - x).IsZero());
  EXPECT_FALSE((x - x).IsNegative());
  EXPECT_TRUE((x + D(-6.284)).IsZero());
  EXPECT_EQ(Make(0x81, false, 1) - D(1.0), Make(0x81 - 39, false, 0));
  EXPECT_EQ(D(1.0) - Make(0x80, false, kAllOnes), Make(0x81 - 40, false, 0));
}

TEST(Real48Test, GivenExponentGapsAround40WhenAddedThenLargerIsKeptFrom40On) {
  const Real48 one = D(1.0);
  // Gap 39: one ulp of 1.0 is added.
  EXPECT_EQ(one + Make(0x81 - 39, false, 0), Make(0x81, false, 1));
  // Gap 40: 0.75 ulp would round up, but the larger operand is returned unchanged.
  EXPECT_EQ(one + Make(0x81 - 40, false, std::uint64_t{1} << 38), one);
  EXPECT_EQ(one - Make(0x81 - 40, false, kAllOnes), one);
  EXPECT_EQ(one + Make(0x81 - 41, false, kAllOnes), one);
  // The larger operand on the right of a subtraction enters negated.
  EXPECT_EQ(Make(0x81 - 40, false, 5) - one, D(-1.0));
}

TEST(Real48Test, GivenZeroOperandsWhenCombinedThenOtherOperandComesBack) {
  const Real48 zero;
  const Real48 x = D(-3.75);
  EXPECT_EQ(zero + x, x);
  EXPECT_EQ(x + zero, x);
  EXPECT_EQ(x - zero, x);
  EXPECT_EQ(zero - x, D(3.75));
  EXPECT_TRUE((zero - zero).IsZero());
  EXPECT_FALSE((zero - zero).IsNegative());
  EXPECT_TRUE((zero * x).IsZero());
  EXPECT_TRUE((x * zero).IsZero());
}

TEST(Real48Test, GivenResultsBelowSmallestExponentWhenComputedThenZeroWithoutFault) {
  const Real48 smallest = Make(1, false, 0);
  EXPECT_TRUE((smallest * D(0.5)).IsZero());
  EXPECT_TRUE((smallest * smallest).IsZero());
  EXPECT_TRUE((smallest / D(3.0)).IsZero());
  EXPECT_TRUE((Make(1, false, 1) - smallest).IsZero());
  EXPECT_TRUE(D(1e-300).IsZero());
  EXPECT_EQ(smallest * D(1.0), smallest);
}

TEST(Real48Test, GivenArithmeticFaultsWhenRaisedThenCodeAndSiteMatch) {
  const Real48 largest = Make(0xFF, false, kAllOnes);
  using platform::FaultSite;
  ExpectFault([&] { largest* D(2.0); }, platform::kErrorFloatingOverflow, FaultSite::RealArithmetic);
  ExpectFault([&] { largest + largest; }, platform::kErrorFloatingOverflow, FaultSite::RealArithmetic);
  ExpectFault([&] { D(-1e30) / D(1e-30); }, platform::kErrorFloatingOverflow, FaultSite::RealArithmetic);
  ExpectFault([&] { D(1e39); }, platform::kErrorFloatingOverflow, FaultSite::RealArithmetic);
  ExpectFault([&] { D(1.0) / Real48(); }, platform::kErrorDivisionByZero, FaultSite::RealDivide);
  ExpectFault([&] { Real48() / Real48(); }, platform::kErrorDivisionByZero, FaultSite::RealDivide);
  // Just under the top: half an ulp below 2^127 stays in range after rounding down.
  EXPECT_EQ(largest * D(1.0), largest);
}

TEST(Real48Test, GivenMixedSignsWhenComparedThenOrderedByValue) {
  const Real48 ordered[] = {D(-1e30), D(-2.0), D(-1.5), D(-1e-30), Real48(), D(1e-30), D(1.0), D(1.0000001), D(7.0)};
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    for (std::size_t j = 0; j < std::size(ordered); ++j) {
      EXPECT_EQ(arith::Compare(ordered[i], ordered[j]), (i > j) - (i < j)) << i << " " << j;
    }
  }
}

TEST(Real48Test, GivenAnglesUpTo32RadiansWhenSineTakenThenWithin1e9) {
  for (int i = 0; i <= 3200; ++i) {
    const Real48 angle = Real48::FromInt(i) / Real48::FromInt(100);
    EXPECT_NEAR(arith::Sine(angle).ToDouble(), std::sin(angle.ToDouble()), 1e-9) << i;
  }
}

TEST(Real48Test, GivenMandelbrotWindowWhenScannedThenColumnsAndRowsLandOneToOne) {
  const Real48 x_min = D(-1.254024), x_max = D(-1.252861);
  const Real48 y_min = D(0.046252), y_max = D(0.047125);
  const Real48 step_x = (x_max - x_min) / D(319.0);
  const Real48 step_y = (y_max - y_min) / D(199.0);
  const Real48 span_x = x_max - x_min;
  const Real48 span_y = y_min - y_max;
  EXPECT_EQ((span_x / D(319.0)).Bytes(), step_x.Bytes());
  EXPECT_EQ((span_y / D(199.0)).Bytes(), (Real48() - step_y).Bytes());

  Real48 cr = x_min;
  int points = 0;
  for (cr = cr + step_x; cr <= x_max; cr = cr + step_x) {
    ++points;
    ASSERT_EQ(arith::Truncate((cr - x_min) / (span_x / D(319.0))), points - 1);
  }
  EXPECT_EQ(points, 319);

  int rows = 0;
  for (Real48 ci = y_min; ci < y_max; ci = ci + step_y) {
    ASSERT_EQ(std::abs(arith::Truncate((ci - y_min) / (span_y / D(199.0)))), rows);
    ++rows;
  }
  EXPECT_EQ(rows, 199);
}

TEST(Real48Test, GivenEveryTopBitWhenLeadingZerosCountedThenTheyMatchThePlainCount) {
  // Whichever instruction the processor offers, the count is the same: a lone
  // top bit, and the same bit with every bit below it set.
  for (int top = 0; top < 64; ++top) {
    const std::uint64_t lone = std::uint64_t{1} << top;
    const std::uint64_t filled = lone | (lone - 1);
    EXPECT_EQ(arith::real48_detail::LeadingZeros(lone), 63 - top) << top;
    EXPECT_EQ(arith::real48_detail::LeadingZeros(filled), 63 - top) << top;
  }
}

TEST(Real48Test, GivenDeepCancellationWhenSubtractedThenTheExactDifferenceIsNormalised) {
  // 1 - r for r near 1, from one place apart and from the same exponent,
  // down to a single bit left: the difference is exact.
  const Real48 one = D(1.0);
  for (int bits_left = 1; bits_left <= 38; ++bits_left) {
    const std::uint64_t below = std::uint64_t{1} << (bits_left - 1);
    const Real48 just_below = Make(0x80, false, kAllOnes - below + 1);  // 1 - below * 2^-40
    const Real48 just_above = Make(0x81, false, below);                   // 1 + below * 2^-39
    EXPECT_EQ((one - just_below).ToDouble(), std::ldexp(static_cast<double>(below), -40)) << bits_left;
    EXPECT_EQ((one - just_above).ToDouble(), -std::ldexp(static_cast<double>(below), -39)) << bits_left;
  }
}

using Outcome = testing_support::Real48Outcome;
using testing_support::Evaluate;

TEST(Real48Test, GivenExponentsAtTheEndsOfTheRangeWhenAddedThenBitsAgreeWithReference) {
  // Sums and differences whose larger exponent sits where cancellation can
  // reach below the smallest exponent or a carry past the largest, against
  // partners from the same exponent to 40 places below.
  const int large_exponents[] = {1, 2, 39, 40, 41, 42, 80, 129, 252, 253, 254, 255};
  const int gaps[] = {0, 1, 2, 38, 39, 40, 41};
  const std::uint64_t fractions[] = {0, 1, 2, std::uint64_t{1} << 38, kAllOnes >> 1, kAllOnes - 1, kAllOnes};
  for (int exponent : large_exponents) {
    for (int gap : gaps) {
      if (exponent - gap < 1) continue;
      for (std::uint64_t large_fraction : fractions) {
        for (std::uint64_t small_fraction : fractions) {
          for (int signs = 0; signs < 4; ++signs) {
            const Real48 large = Make(exponent, (signs & 1) != 0, large_fraction);
            const Real48 small = Make(exponent - gap, (signs & 2) != 0, small_fraction);
            for (const auto& [a, b] : {std::pair{large, small}, std::pair{small, large}}) {
              ASSERT_EQ(Evaluate([&] { return arith::Add(a, b); }),
                        Evaluate([&] { return testing_support::reference::Add(a, b); }))
                  << testing::PrintToString(a.Bytes()) << " + " << testing::PrintToString(b.Bytes());
              ASSERT_EQ(Evaluate([&] { return arith::Subtract(a, b); }),
                        Evaluate([&] { return testing_support::reference::Subtract(a, b); }))
                  << testing::PrintToString(a.Bytes()) << " - " << testing::PrintToString(b.Bytes());
            }
          }
        }
      }
    }
  }
}

TEST(Real48Test, GivenResultsJustBesideARoundingBoundaryWhenAddedThenThePlaceIsChosenBeforeRounding) {
  const Real48 one_and_ulp = Make(0x81, false, 1);
  // 1 + 2^-39 - 356 * 2^-47: the exact difference is 2^47 - 100 in units of
  // 2^-47, one place below 1, and rounds at its own last place to 1 - 2^-40
  // (rounding as if nothing were lost would give 1.0).
  const Real48 below = Make(0x81 - 39, false, std::uint64_t{100} << 31);
  EXPECT_EQ(one_and_ulp - below, Make(0x80, false, kAllOnes));
  // (2 - 2^-39) + 1.25 * 2^-38 = 2 + 0.75 * 2^-38 carries into [2, 4), where
  // the last place is 2^-38: it rounds to 2 + 2^-38 (rounding at the old
  // last place first would give 2 + 2^-37).
  const Real48 almost_two = Make(0x81, false, kAllOnes);
  const Real48 addend = Make(0x81 - 38, false, std::uint64_t{1} << 37);
  EXPECT_EQ(almost_two + addend, Make(0x82, false, 1));
  EXPECT_EQ(addend + almost_two, Make(0x82, false, 1));
  EXPECT_EQ(Real48() - almost_two - addend, Make(0x82, true, 1));
}

// Operands that reach the interesting cases often: fractions with few
// significant bits (so halfway products and sums are common), all-ones
// fractions, equal and nearly equal exponents and gaps around 40.
class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : engine_(seed) {}

  std::pair<Real48, Real48> Next() {
    // Mostly mid-range, so that faults (slow to raise) stay rare.
    const int first_exponent = static_cast<int>(Uniform(0, 63) == 0 ? Uniform(1, 255) : Uniform(70, 190));
    int gap = 0;
    switch (Uniform(0, 3)) {
      case 0: gap = static_cast<int>(Uniform(0, 2)); break;
      case 1: gap = static_cast<int>(Uniform(37, 42)); break;
      default: gap = static_cast<int>(Uniform(0, 45)); break;
    }
    int second_exponent = first_exponent + (Uniform(0, 1) != 0 ? gap : -gap);
    second_exponent = std::clamp(second_exponent, 1, 255);
    if (Uniform(0, 15) == 0) second_exponent = 0;
    return {Make(first_exponent, Uniform(0, 1) != 0, Fraction()),
            Make(second_exponent, Uniform(0, 1) != 0, Fraction())};
  }

 private:
  std::uint64_t Uniform(std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(engine_);
  }

  std::uint64_t Fraction() {
    const std::uint64_t bits = Uniform(0, kAllOnes);
    switch (Uniform(0, 4)) {
      case 0: return bits & ~(kAllOnes >> Uniform(1, 39));  // a short significand
      case 1: return kAllOnes - Uniform(0, 3);
      case 2: return Uniform(0, 3);
      default: return bits;
    }
  }

  std::mt19937_64 engine_;
};

TEST(Real48Test, GivenMillionsOfOperandPairsWhenComputedFastAndByReferenceThenBitsAgree) {
  OperandSource source(0x5EED);
  constexpr int kPairs = 2'000'000;
  int mismatches = 0;
  for (int i = 0; i < kPairs && mismatches < 10; ++i) {
    const auto [a, b] = source.Next();
    const auto check = [&](const char* name, Outcome fast, Outcome slow) {
      if (fast == slow) return;
      ++mismatches;
      ADD_FAILURE() << name << " of " << testing::PrintToString(a.Bytes()) << " and "
                    << testing::PrintToString(b.Bytes());
    };
    check("sum", Evaluate([&] { return arith::Add(a, b); }), Evaluate([&] { return testing_support::reference::Add(a, b); }));
    check("difference", Evaluate([&] { return arith::Subtract(a, b); }),
          Evaluate([&] { return testing_support::reference::Subtract(a, b); }));
    check("product", Evaluate([&] { return arith::Multiply(a, b); }),
          Evaluate([&] { return testing_support::reference::Multiply(a, b); }));
    check("quotient", Evaluate([&] { return arith::Divide(a, b); }),
          Evaluate([&] { return testing_support::reference::Divide(a, b); }));
  }
}

}  // namespace
