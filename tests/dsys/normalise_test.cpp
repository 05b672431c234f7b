// Normalisation of discrete transfer functions and the static-gain inverse for presets.
#include "dsys/normalise.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "dsys/bilin.hpp"

namespace korvan {
namespace {

// Feeds small coefficient sets to NormCoeffS and NormCoeffZ and compares the results exactly,
// without a tolerance. Arrays hold ascending powers, so index n is the leading coefficient: both
// functions divide by den[n], leave the feedthrough in num[n] and subtract its share from the
// lower numerator terms. They differ in where the static gain comes from: NormCoeffS is handed the
// continuous b0 and a0, NormCoeffZ sums the discrete coefficients. The returned BOOL and the
// inverse are checked together, since an inverse of 0 occurs with either result.
constexpr int kMaxOrder = 5;

TEST(NormCoeffS, DiscretisedFirstOrderLag) {
  const REAL dt = 0.01F;
  // Widened from the REAL, not written as 0.01, so that the exact comparisons below start from the
  // same rounded cycle time that BiLin receives.
  const double t = dt;
  const double k = 2.0;
  const double t1 = 0.5;
  const LREAL cNum[2] = {k, 0.0};
  const LREAL cDen[2] = {1.0, t1};
  LREAL num[2];
  LREAL den[2];
  BiLin(1, dt, cNum, cDen, num, den);
  // No case expects -1, so a call that left the inverse unwritten would fail.
  LREAL inverse = -1.0;
  EXPECT_EQ(NormCoeffS(1, num, den, num, den, cNum[0], cDen[0], &inverse), 1);
  EXPECT_EQ(inverse, 0.5);
  EXPECT_EQ(den[1], 1.0);
  EXPECT_EQ(den[0], (t - 2.0 * t1) / (t + 2.0 * t1));
  EXPECT_EQ(num[1], k * t / (t + 2.0 * t1));
  // The feedthrough num[1] is taken out: about 0.0198 + 0.9802 * 0.0198 = 0.0392.
  EXPECT_EQ(num[0], k * t / (t + 2.0 * t1) - den[0] * num[1]);
}

// Rows of (b0, a0) in the continuous constant coefficients and what the preset may do with them.
TEST(NormCoeffS, StaticGainInverseFromTheContinuousConstants) {
  struct Row {
    const char* name;
    LREAL b0;
    LREAL a0;
    BOOL result;
    LREAL inverse;
  };
  // The same for every row, so only b0 and a0 can change the outcome; the sums 3 and 0.5 of these
  // arrays would give 1/6 instead.
  const LREAL b[2] = {1.0, 2.0};
  const LREAL a[2] = {-0.5, 1.0};
  for (const Row& row : {
           Row{"lag", 4.0, 2.0, 1, 0.5},
           Row{"differentiating", 0.0, 1.0, 0, 0.0},
           Row{"integrating", 3.0, 0.0, 1, 0.0},
           Row{"both zero", 0.0, 0.0, 0, 0.0},
           Row{"b0 within 2^-52 counts as zero", 2.2e-16, 1.0, 0, 0.0},
           Row{"b0 just above 2^-52", 2.3e-16, 1.0, 1, 1.0 / 2.3e-16},
       }) {
    LREAL num[2];
    LREAL den[2];
    LREAL inverse = -1.0;
    EXPECT_EQ(NormCoeffS(1, b, a, num, den, row.b0, row.a0, &inverse), row.result) << row.name;
    EXPECT_EQ(inverse, row.inverse) << row.name;
  }
}

TEST(NormCoeffZ, StaticGainInverseFromTheCoefficientSums) {
  struct Row {
    const char* name;
    LREAL b[2];
    LREAL a[2];
    BOOL result;
    LREAL inverse;
  };
  // The sums are the values at z = 1: "gain 2" has 1 / 0.5, hence the inverse 0.5. With both sums
  // 0 the result is 1, whereas NormCoeffS returns 0 for b0 and a0 both zero.
  for (const Row& row : {
           Row{"gain 2", {1.0, 0.0}, {-0.5, 1.0}, 1, 0.5},
           Row{"numerator sums to 0", {-1.0, 1.0}, {-0.5, 1.0}, 0, 0.0},
           Row{"both sum to 0", {-1.0, 1.0}, {-1.0, 1.0}, 1, 0.0},
           Row{"integrating", {0.5, 0.0}, {-1.0, 1.0}, 1, 0.0},
       }) {
    LREAL num[2];
    LREAL den[2];
    LREAL inverse = -1.0;
    EXPECT_EQ(NormCoeffZ(1, row.b, row.a, num, den, &inverse), row.result) << row.name;
    EXPECT_EQ(inverse, row.inverse) << row.name;
  }
}

TEST(Normalise, MonicDenominatorAndStrictlyProperNumerator) {
  const LREAL b[3] = {0.25, -0.5, 3.0};
  const LREAL a[3] = {0.125, -0.75, 1.0};
  LREAL num[3];
  LREAL den[3];
  LREAL inverse;
  NormCoeffZ(2, b, a, num, den, &inverse);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(den[i], a[i]);
    // With the feedthrough 3 this is 0.25 - 0.125 * 3 = -0.125 and -0.5 + 0.75 * 3 = 1.75.
    EXPECT_EQ(num[i], b[i] - a[i] * b[2]);
  }
  EXPECT_EQ(num[2], 3.0);

  // A zero leading numerator coefficient leaves nothing to subtract, so only the division by 4
  // remains.
  const LREAL proper[3] = {0.25, -0.5, 0.0};
  const LREAL scaled[3] = {0.5, -1.5, 4.0};
  NormCoeffZ(2, proper, scaled, num, den, &inverse);
  EXPECT_EQ(num[2], 0.0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(num[i], proper[i] / 4.0);
    EXPECT_EQ(den[i], scaled[i] / 4.0);
  }
  EXPECT_EQ(den[2], 1.0);
}

TEST(Normalise, OrderZeroIsAPureGain) {
  const LREAL b[1] = {3.0};
  const LREAL a[1] = {4.0};
  LREAL num[1];
  LREAL den[1];
  LREAL inverse = -1.0;
  // b0 and a0 are not looked at: zero would otherwise give the result 0.
  EXPECT_EQ(NormCoeffS(0, b, a, num, den, 0.0, 0.0, &inverse), 1);
  EXPECT_EQ(num[0], 0.75);
  EXPECT_EQ(den[0], 1.0);
  EXPECT_EQ(inverse, 0.0);
  // A gain of 0 still returns 1 at order 0, unlike the zero numerator sum at order 1.
  const LREAL zero[1] = {0.0};
  inverse = -1.0;
  EXPECT_EQ(NormCoeffZ(0, zero, a, num, den, &inverse), 1);
  EXPECT_EQ(num[0], 0.0);
  EXPECT_EQ(inverse, 0.0);
}

// The blocks normalise BiLin's output in place; that must be bit for bit the separate result.
TEST(Normalise, InPlaceEqualsSeparateArrays) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  for (int n = 0; n <= kMaxOrder; ++n) {
    for (int trial = 0; trial < 10; ++trial) {
      LREAL b[kMaxOrder + 1];
      LREAL a[kMaxOrder + 1];
      for (int i = 0; i <= n; ++i) {
        b[i] = value(random);
        a[i] = value(random);
      }
      const auto order = static_cast<USINT>(n);
      for (bool continuous : {true, false}) {
        LREAL num[kMaxOrder + 1];
        LREAL den[kMaxOrder + 1];
        LREAL inPlaceNum[kMaxOrder + 1];
        LREAL inPlaceDen[kMaxOrder + 1];
        // Copied before any call, because the in-place call overwrites its own inputs.
        std::memcpy(inPlaceNum, b, sizeof b);
        std::memcpy(inPlaceDen, a, sizeof a);
        LREAL inverse = -1.0;
        // Differs from the other start value, so an inverse that neither call writes fails the
        // comparison.
        LREAL inPlaceInverse = -2.0;
        BOOL result;
        BOOL inPlaceResult;
        if (continuous) {
          result = NormCoeffS(order, b, a, num, den, 1.5, 0.75, &inverse);
          inPlaceResult = NormCoeffS(order, inPlaceNum, inPlaceDen, inPlaceNum, inPlaceDen, 1.5,
                                     0.75, &inPlaceInverse);
        } else {
          result = NormCoeffZ(order, b, a, num, den, &inverse);
          inPlaceResult =
              NormCoeffZ(order, inPlaceNum, inPlaceDen, inPlaceNum, inPlaceDen, &inPlaceInverse);
        }
        EXPECT_EQ(result, inPlaceResult);
        EXPECT_EQ(inverse, inPlaceInverse);
        // Compares bytes, which also tells -0 from +0, and stops at order + 1 because higher
        // elements are never filled.
        EXPECT_EQ(std::memcmp(num, inPlaceNum, sizeof(LREAL) * (order + 1U)), 0) << n;
        EXPECT_EQ(std::memcmp(den, inPlaceDen, sizeof(LREAL) * (order + 1U)), 0) << n;
      }
    }
  }
}

}  // namespace
}  // namespace korvan
