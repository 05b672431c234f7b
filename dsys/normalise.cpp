#include "dsys/arithmetic.hpp"

#include "dsys/normalise.hpp"

namespace korvan {
namespace {

bool IsZero(LREAL x) { return x >= -kNormZero && x <= kNormZero; }

// A[n] is read until the end and replaced last, so the outputs may be the inputs. Each input
// element is read before its output element is written.
void Normalise(int n, const LREAL* b, const LREAL* a, LREAL* numN, LREAL* denN) {
  const LREAL leading = a[n];
  numN[n] = b[n] / leading;
  for (int i = n - 1; i >= 0; --i) {
    denN[i] = a[i] / leading;
    numN[i] = b[i] / leading - denN[i] * numN[n];
  }
  denN[n] = 1.0;
}

// A system of order 0 is a pure gain without state: its inverse is never used.
BOOL NormaliseOrderZero(const LREAL* b, const LREAL* a, LREAL* numN, LREAL* denN,
                        LREAL* gainInverse) {
  numN[0] = b[0] / a[0];
  denN[0] = 1.0;
  *gainInverse = 0.0;
  return 1;
}

}  // namespace

BOOL NormCoeffS(USINT n, const LREAL* numerator, const LREAL* denominator, LREAL* normNumerator,
                LREAL* normDenominator, LREAL continuousB0, LREAL continuousA0,
                LREAL* gainInverse) {
  if (n == 0) {
    return NormaliseOrderZero(numerator, denominator, normNumerator, normDenominator, gainInverse);
  }
  Normalise(n, numerator, denominator, normNumerator, normDenominator);
  if (IsZero(continuousB0)) {
    *gainInverse = 0.0;
    return 0;
  }
  *gainInverse = continuousA0 / continuousB0;
  return 1;
}

BOOL NormCoeffZ(USINT n, const LREAL* numerator, const LREAL* denominator, LREAL* normNumerator,
                LREAL* normDenominator, LREAL* gainInverse) {
  if (n == 0) {
    return NormaliseOrderZero(numerator, denominator, normNumerator, normDenominator, gainInverse);
  }
  // B(1) and A(1) from the coefficients before normalising, from element n downwards.
  LREAL sumB = numerator[n];
  LREAL sumA = denominator[n];
  for (int i = n - 1; i >= 0; --i) {
    sumB += numerator[i];
    sumA += denominator[i];
  }
  Normalise(n, numerator, denominator, normNumerator, normDenominator);
  if (IsZero(sumB)) {
    *gainInverse = 0.0;
    return IsZero(sumA) ? 1 : 0;
  }
  *gainInverse = sumA / sumB;
  return 1;
}

}  // namespace korvan
