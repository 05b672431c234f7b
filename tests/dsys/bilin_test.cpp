// The bilinear discretisation, checked against the substitution it stands for: a discrete system
// evaluated on the unit circle must equal the continuous one at s = (2/T)(z - 1)/(z + 1).
#include "dsys/bilin.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <random>

namespace korvan {
namespace {

using Complex = std::complex<double>;

// Sizes the coefficient arrays, which hold order + 1 elements; an order above 12 in the tests
// below would overrun them.
constexpr int kMaxOrder = 12;

// Horner's scheme over ascending powers, reading c[0] to c[n]. For {1, 2, 3} at x = 2 the result
// runs 3, 8, 17.
Complex Evaluate(const LREAL* c, int n, Complex x) {
  Complex result = 0.0;
  for (int k = n; k >= 0; --k) {
    result = result * x + c[k];
  }
  return result;
}

// 2^n times the sum of |c_k 2^k T^(n-k)|: bounds every term that either side of the identity
// adds up on the unit circle, so eps times it is the rounding either side may carry.
double TermScale(const LREAL* c, int n, double t) {
  double sum = 0.0;
  for (int k = 0; k <= n; ++k) {
    sum += std::fabs(c[k]) * std::ldexp(1.0, k) * std::pow(t, n - k);
  }
  // For n = 1, c = {2, 0} and T = 0.01 the sum is 0.02 and the result 0.04.
  return std::ldexp(sum, n);
}

struct RandomSystem {
  int order;
  REAL sampleTime;
  LREAL numerator[kMaxOrder + 1];
  LREAL denominator[kMaxOrder + 1];
};

// The denominator coefficients are all positive, so its constant term is never zero. Coefficients
// above the order stay zero.
RandomSystem MakeSystem(std::mt19937& random, int order) {
  std::uniform_real_distribution<double> numerator(-1.0, 1.0);
  std::uniform_real_distribution<double> denominator(0.2, 2.0);
  std::uniform_real_distribution<float> decade(-3.0F, -1.0F);
  // Drawing the exponent rather than the value spreads the sample times evenly over the decades
  // from 0.001 to 0.1.
  RandomSystem system{order, std::pow(10.0F, decade(random)), {}, {}};
  for (int k = 0; k <= order; ++k) {
    system.numerator[k] = numerator(random);
    system.denominator[k] = denominator(random);
  }
  return system;
}

class BiLinFrequencyResponse : public testing::TestWithParam<int> {};

// Orders above 5 take the general path; the identity must hold across the change of method.
TEST_P(BiLinFrequencyResponse, EqualsTheContinuousResponseAtTheTustinPoint) {
  const int n = GetParam();
  // A fixed seed per order makes a failing trial repeatable.
  std::mt19937 random(static_cast<unsigned>(1000 + n));
  for (int trial = 0; trial < 40; ++trial) {
    const RandomSystem system = MakeSystem(random, n);
    LREAL qNum[kMaxOrder + 1];
    LREAL qDen[kMaxOrder + 1];
    BiLin(static_cast<USINT>(n), system.sampleTime, system.numerator, system.denominator, qNum,
          qDen);
    const double t = system.sampleTime;
    // The angles stay below pi, where z + 1 would be zero and s infinite.
    for (double theta : {0.01, 0.1, 0.5, 1.0, 2.0, 3.0}) {
      const Complex z = std::polar(1.0, theta);
      // On the unit circle this s is purely imaginary, with the value (2/T) tan(theta/2).
      const Complex s = (2.0 / t) * (z - 1.0) / (z + 1.0);
      const Complex num = Evaluate(qNum, n, z);
      const Complex den = Evaluate(qDen, n, z);
      const Complex continuous =
          Evaluate(system.numerator, n, s) / Evaluate(system.denominator, n, s);
      // First-order rounding bound of a quotient of two sums evaluated on the unit circle.
      const double tolerance = DBL_EPSILON * (n + 1) *
                               (TermScale(system.numerator, n, t) / std::abs(num) +
                                TermScale(system.denominator, n, t) / std::abs(den));
      // Numerator and denominator both carry the factor T^n (z + 1)^n, which cancels in the
      // quotient; that is why only the quotient is compared. Where num or den nearly cancels, its
      // small magnitude widens the tolerance.
      EXPECT_LE(std::abs(num / den - continuous) / std::abs(continuous), tolerance)
          << "order " << n << " trial " << trial << " T " << t << " theta " << theta;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, BiLinFrequencyResponse, testing::Values(1, 2, 3, 4, 5, 6, 11, 12));

// BiLinS yields one coefficient at a time, so this compares element by element. A wrong factor
// common to both polynomials, which the frequency response cannot show, fails here.
TEST(BiLin, ClosedFormsAgreeWithTheGeneralPath) {
  std::mt19937 random(7);
  for (int n = 1; n <= 10; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      const RandomSystem system = MakeSystem(random, n);
      LREAL qNum[kMaxOrder + 1];
      LREAL qDen[kMaxOrder + 1];
      const auto order = static_cast<USINT>(n);
      BiLin(order, system.sampleTime, system.numerator, system.denominator, qNum, qDen);
      const double numScale = TermScale(system.numerator, n, system.sampleTime);
      const double denScale = TermScale(system.denominator, n, system.sampleTime);
      for (int j = 0; j <= n; ++j) {
        const auto index = static_cast<USINT>(j);
        EXPECT_NEAR(qNum[j], BiLinS(index, order, system.sampleTime, system.numerator),
                    4 * DBL_EPSILON * (n + 1) * numScale)
            << "order " << n << " j " << j;
        EXPECT_NEAR(qDen[j], BiLinS(index, order, system.sampleTime, system.denominator),
                    4 * DBL_EPSILON * (n + 1) * denScale)
            << "order " << n << " j " << j;
      }
    }
  }
}

// The factor 2^n T^n is 1 for n = 0, so T must not matter. The 99 in each output proves that BiLin
// wrote it.
TEST(BiLin, OrderZeroCopiesWhateverTheSampleTime) {
  const LREAL num[1] = {-3.25};
  const LREAL den[1] = {0.5};
  for (REAL t : {1e-6F, 0.01F, 1e6F}) {
    LREAL qNum[1] = {99.0};
    LREAL qDen[1] = {99.0};
    BiLin(0, t, num, den, qNum, qDen);
    EXPECT_EQ(qNum[0], -3.25);
    EXPECT_EQ(qDen[0], 0.5);
  }
}

TEST(BiLin, FirstOrderLagAndDifferentiator) {
  const REAL dt = 0.01F;
  // The exact comparisons need the REAL value widened to double; the double literal 0.01 is a
  // different number.
  const double t = dt;
  const LREAL lagNum[2] = {2.0, 0.0};
  const LREAL lagDen[2] = {1.0, 0.5};
  LREAL qNum[2];
  LREAL qDen[2];
  // For order 1 the elements are c0 T - 2 c1 and c0 T + 2 c1. The lag's numerator has c1 = 0, so
  // both are 2 T.
  BiLin(1, dt, lagNum, lagDen, qNum, qDen);
  EXPECT_EQ(qNum[0], 2.0 * t);
  EXPECT_EQ(qNum[1], 2.0 * t);
  EXPECT_EQ(qDen[0], t - 2.0 * 0.5);
  EXPECT_EQ(qDen[1], t + 2.0 * 0.5);

  const LREAL differentiator[2] = {0.0, 4.0};
  BiLin(1, dt, differentiator, lagDen, qNum, qDen);
  // With c0 = 0 the sample time drops out, leaving -2 * 4 and +2 * 4.
  EXPECT_EQ(qNum[0], -8.0);
  EXPECT_EQ(qNum[1], 8.0);
}

// Q(1) = 2^n T^n c0: the static gain survives the discretisation.
TEST(BiLin, CoefficientSumIsTheScaledConstantTerm) {
  // At z = 1 every term with a power of z - 1 vanishes and only the constant term remains. With n
  // = 2, T = 0.1 and c0 = 3 the sum is 4 * 0.01 * 3 = 0.12.
  std::mt19937 random(11);
  for (int n = 1; n <= kMaxOrder; ++n) {
    const RandomSystem system = MakeSystem(random, n);
    LREAL qNum[kMaxOrder + 1];
    LREAL qDen[kMaxOrder + 1];
    BiLin(static_cast<USINT>(n), system.sampleTime, system.numerator, system.denominator, qNum,
          qDen);
    double sumNum = 0.0;
    double sumDen = 0.0;
    for (int j = 0; j <= n; ++j) {
      sumNum += qNum[j];
      sumDen += qDen[j];
    }
    const double scale = std::ldexp(std::pow(static_cast<double>(system.sampleTime), n), n);
    EXPECT_NEAR(sumNum, scale * system.numerator[0],
                DBL_EPSILON * (n + 1) * TermScale(system.numerator, n, system.sampleTime))
        << n;
    EXPECT_NEAR(sumDen, scale * system.denominator[0],
                DBL_EPSILON * (n + 1) * TermScale(system.denominator, n, system.sampleTime))
        << n;
  }
}

// BiLin writes elements 0..n and nothing beyond.
TEST(BiLin, WritesExactlyTheElementsOfItsOrder) {
  const LREAL num[4] = {1.0, 2.0, 3.0, 4.0};
  const LREAL den[4] = {4.0, 3.0, 2.0, 1.0};
  for (USINT n = 0; n <= 2; ++n) {
    // The -7 marks untouched elements; order 2 must leave just the last one.
    LREAL qNum[4] = {-7.0, -7.0, -7.0, -7.0};
    LREAL qDen[4] = {-7.0, -7.0, -7.0, -7.0};
    BiLin(n, 0.1F, num, den, qNum, qDen);
    for (int j = n + 1; j < 4; ++j) {
      EXPECT_EQ(qNum[j], -7.0);
      EXPECT_EQ(qDen[j], -7.0);
    }
  }
}

TEST(NCk, Values) {
  struct Row {
    USINT n;
    USINT k;
    LREAL expected;
  };
  // The last row fixes the result for k above n: 1, not the 0 of the usual definition.
  for (const Row& row : {Row{5, 2, 10}, Row{6, 3, 20}, Row{4, 0, 1}, Row{4, 4, 1}, Row{7, 6, 7},
                         Row{0, 0, 1}, Row{1, 1, 1}, Row{10, 5, 252}, Row{3, 5, 1}}) {
    EXPECT_EQ(nCk(row.n, row.k), row.expected) << int{row.n} << " over " << int{row.k};
  }
}

// The chain of quotients n/k (n-1)/(k-1) ... rounds (8 over 3 starts with 8/3), so the result is
// the binomial coefficient to a few ulps, not always exactly.
TEST(NCk, WithinRoundingOfPascalsTriangle) {
  constexpr int kRows = 20;
  double pascal[kRows + 1][kRows + 1] = {};
  for (int n = 0; n <= kRows; ++n) {
    pascal[n][0] = 1.0;
    for (int k = 1; k <= n; ++k) {
      // Row 0 never enters this loop, so n - 1 is not negative. For k = n the second term reads a
      // zero from the initialiser.
      pascal[n][k] = pascal[n - 1][k - 1] + pascal[n - 1][k];
    }
    for (int k = 0; k <= n; ++k) {
      // The tolerance grows with k, the number of quotients in the chain, so k = 0 must give
      // exactly 1.
      EXPECT_NEAR(nCk(static_cast<USINT>(n), static_cast<USINT>(k)), pascal[n][k],
                  4 * k * DBL_EPSILON * pascal[n][k])
          << n << " over " << k;
    }
  }
}

}  // namespace
}  // namespace korvan
