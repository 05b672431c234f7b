// Normalisation of a discrete transfer function B(z)/A(z) into the form the state-space kernel
// runs: denominator monic, numerator split into the direct feedthrough D = B[n]/A[n] and the
// numerator of the strictly proper rest. Also gives the inverse of the static gain for presets.
#pragma once

#include "korvan.h"

namespace korvan {

// Inside the LREAL normalisation a value counts as zero when |x| <= 2^-52.
inline constexpr LREAL kNormZero = 2.220446049250313e-16;

// Static gain from the continuous constant coefficients b0/a0. The outputs may be the inputs
// (normalising in place). Returns 1 when the inverse is usable for a preset (0 stands for an
// integrating system), 0 when the static gain is zero (inverse set to 0).
BOOL NormCoeffS(USINT n, const LREAL* numerator, const LREAL* denominator, LREAL* normNumerator,
                LREAL* normDenominator, LREAL continuousB0, LREAL continuousA0, LREAL* gainInverse);

// Static gain from the discrete coefficients themselves, B(1)/A(1). Same result convention.
BOOL NormCoeffZ(USINT n, const LREAL* numerator, const LREAL* denominator, LREAL* normNumerator,
                LREAL* normDenominator, LREAL* gainInverse);

}  // namespace korvan
