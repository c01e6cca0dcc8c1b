#pragma once
// A slow, step-by-step Real48 arithmetic that follows the rounding rules
// literally, one explicit step per rule, on unsigned 128-bit integers. The
// fast arithmetic in real48.h must agree with it bit for bit; the tests
// hold the two side by side.

#include "arith/real48.h"

namespace testing_support::reference {

arith::Real48 Add(arith::Real48 a, arith::Real48 b);
arith::Real48 Subtract(arith::Real48 a, arith::Real48 b);
arith::Real48 Multiply(arith::Real48 a, arith::Real48 b);
arith::Real48 Divide(arith::Real48 a, arith::Real48 b);

}  // namespace testing_support::reference
