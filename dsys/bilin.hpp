// Bilinear (Tustin) discretisation of a continuous transfer function B(s)/A(s) at the sample
// time T: s = (2/T)(z - 1)/(z + 1), without prewarping. Both polynomials are multiplied by
// T^n (z + 1)^n, so the result is not normalised (the leading denominator coefficient is in
// general not 1). Coefficient arrays hold ascending powers, n + 1 elements for order n, in LREAL.
#pragma once

#include "korvan.h"

namespace korvan {

// Transforms numerator and denominator of order n. Order 0 copies element 0; orders 1 to 5, the
// blocks' (KORVAN_MAX_ORDER), use closed forms with integer weights; higher orders use BiLinS per
// coefficient. Writes exactly
// elements 0..n of both outputs, which must not be the input arrays.
void BiLin(USINT n, REAL sampleTime, const LREAL* continuousNumerator,
           const LREAL* continuousDenominator, LREAL* discreteNumerator,
           LREAL* discreteDenominator);

// Coefficient of z^j of the transformed polynomial of order n, for any order.
LREAL BiLinS(USINT j, USINT n, REAL sampleTime, const LREAL* continuous);

// The binomial coefficient n over k, in LREAL.
LREAL nCk(USINT n, USINT k);

}  // namespace korvan
