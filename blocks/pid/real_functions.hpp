// Elementary functions in REAL from the basic operations alone: the argument reduction and the
// polynomials of the Cephes single-precision maths library. The robust setting's model
// fits and frequency search use these rather than the target's maths library, so that a PLC and
// the host compute the same setting bit for bit: +, -, x, / and the square root round alike on
// every IEEE target, while library functions differ in their last bits from one C library to
// the next. Accurate to a few units in the last place over the ranges the callers use.
#pragma once

#include <cmath>

#include "korvan.h"

namespace korvan {

inline constexpr REAL kPiReal = 3.14159265F;
inline constexpr REAL kHalfPiReal = 1.57079633F;

// The arc tangent, in (-pi/2, pi/2).
inline REAL ArcTangent(REAL x) {
  constexpr REAL kTanThreeEighthsPi = 2.414213562F;
  constexpr REAL kTanEighthPi = 0.414213562F;
  constexpr REAL kQuarterPi = 0.785398163F;
  const bool negative = x < 0.0F;
  REAL t = negative ? -x : x;
  REAL y = 0.0F;
  if (t > kTanThreeEighthsPi) {
    y = kHalfPiReal;
    t = -1.0F / t;
  } else if (t > kTanEighthPi) {
    y = kQuarterPi;
    t = (t - 1.0F) / (t + 1.0F);
  }
  const REAL z = t * t;
  y = y + ((((8.05374449538e-2F * z - 1.38776856032e-1F) * z + 1.99777106478e-1F) * z -
            3.33329491539e-1F) *
               z * t +
           t);
  return negative ? -y : y;
}

// The argument of x + j y for y >= 0, in [0, pi]: continuous while y stays positive.
inline REAL UpperArgument(REAL y, REAL x) {
  if (x > 0.0F) {
    return ArcTangent(y / x);
  }
  if (x < 0.0F) {
    return kPiReal + ArcTangent(y / x);
  }
  return y > 0.0F ? kHalfPiReal : 0.0F;
}

struct SineCosine {
  REAL sine;
  REAL cosine;
};

// Sine and cosine of x, |x| up to some 10^4: the reduction by pi/4 in three parts stays exact
// there.
inline SineCosine SinCos(REAL x) {
  constexpr REAL kFourOverPi = 1.27323954F;
  constexpr REAL kQuarterPi1 = 0.78515625F;
  constexpr REAL kQuarterPi2 = 2.4187564849853515625e-4F;
  constexpr REAL kQuarterPi3 = 3.77489497744594108e-8F;
  const bool negative = x < 0.0F;
  const REAL t = negative ? -x : x;
  auto octant = static_cast<long>(t * kFourOverPi);
  octant += octant & 1L;
  const auto y = static_cast<REAL>(octant);
  const REAL r = ((t - y * kQuarterPi1) - y * kQuarterPi2) - y * kQuarterPi3;
  const REAL z = r * r;
  const REAL s = ((-1.9515295891e-4F * z + 8.3321608736e-3F) * z - 1.6666654611e-1F) * z * r + r;
  const REAL c =
      ((2.443315711809948e-5F * z - 1.388731625493765e-3F) * z + 4.166664568298827e-2F) * z * z -
      0.5F * z + 1.0F;
  const long quadrant = (octant >> 1) & 3L;
  SineCosine result{};
  switch (quadrant) {
    case 0:
      result = {s, c};
      break;
    case 1:
      result = {c, -s};
      break;
    case 2:
      result = {-s, -c};
      break;
    default:
      result = {-c, s};
      break;
  }
  if (negative) {
    result.sine = -result.sine;
  }
  return result;
}

// The natural logarithm of x > 0.
inline REAL NaturalLog(REAL x) {
  constexpr REAL kSqrtHalf = 0.707106781F;
  constexpr REAL kLn2High = 0.693359375F;
  constexpr REAL kLn2Low = -2.12194440e-4F;
  int exponent = 0;
  REAL m = std::frexp(x, &exponent);
  if (m < kSqrtHalf) {
    exponent = exponent - 1;
    m = m + m - 1.0F;
  } else {
    m = m - 1.0F;
  }
  const REAL z = m * m;
  REAL y = ((((((((7.0376836292e-2F * m - 1.1514610310e-1F) * m + 1.1676998740e-1F) * m -
                 1.2420140846e-1F) *
                    m +
                1.4249322787e-1F) *
                   m -
               1.6668057665e-1F) *
                  m +
              2.0000714765e-1F) *
                 m -
             2.4999993993e-1F) *
                m +
            3.3333331174e-1F) *
           m * z;
  const auto e = static_cast<REAL>(exponent);
  y = y + kLn2Low * e;
  y = y - 0.5F * z;
  return (m + y) + kLn2High * e;
}

// e to the power x; 0 below -87 (beyond REAL's normal range).
inline REAL Exponential(REAL x) {
  constexpr REAL kLog2E = 1.44269504F;
  constexpr REAL kLn2High = 0.693359375F;
  constexpr REAL kLn2Low = -2.12194440e-4F;
  constexpr REAL kLowest = -87.0F;
  constexpr REAL kHighest = 88.0F;
  if (x < kLowest) {
    return 0.0F;
  }
  const REAL clipped = x > kHighest ? kHighest : x;
  const REAL n = std::floor(kLog2E * clipped + 0.5F);
  const REAL r = (clipped - n * kLn2High) - n * kLn2Low;
  const REAL z = r * r;
  const REAL p = (((((1.9875691500e-4F * r + 1.3981999507e-3F) * r + 8.3334519073e-3F) * r +
                    4.1665795894e-2F) *
                       r +
                   1.6666665459e-1F) *
                      r +
                  5.0000001201e-1F) *
                     z +
                 r + 1.0F;
  return std::ldexp(p, static_cast<int>(n));
}

}  // namespace korvan
