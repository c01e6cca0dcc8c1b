#pragma once
// A slow, step-by-step Real48 arithmetic that follows the rounding rules
// literally, one explicit step per rule, on unsigned 128-bit integers. The
// fast arithmetic in real48.h must agree with it bit for bit; the tests
// hold the two side by side.

#include "toolkit/real48.h"

namespace toolkit::reference {

Real48 Add(Real48 a, Real48 b);
Real48 Subtract(Real48 a, Real48 b);
Real48 Multiply(Real48 a, Real48 b);
Real48 Divide(Real48 a, Real48 b);

}  // namespace toolkit::reference
