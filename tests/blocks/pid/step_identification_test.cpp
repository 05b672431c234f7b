// The identification functions of the step tuner: line fit, sum time constant, T-sum rule.
#include <gtest/gtest.h>

#include <vector>

#include <cmath>

#include "blocks/pid/step_identification.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::Calc_T_sum;
using korvan::RecLQIdentPoly;
using korvan::T_Sum_Settings;

// ---- RecLQIdentPoly ---------------------------------------------------------------------------

struct LineRow {
  const char* name;
  REAL slope;
  REAL offset;
};

class LineFit : public testing::TestWithParam<LineRow> {};

// With the uninformative start the fit is exact after two samples, and predicts the rest.
TEST_P(LineFit, IsExactAfterTwoSamplesOnALine) {
  const LineRow row = GetParam();
  REAL theta[2] = {0.0F, 0.0F};
  REAL p[3] = {1.0E10F, 0.0F, 1.0E10F};
  REAL residual = 0.0F;
  const auto line = [&](int x) { return row.slope * static_cast<REAL>(x) + row.offset; };
  RecLQIdentPoly(1.0F, line(1), theta, p, 1.0F, &residual);
  RecLQIdentPoly(2.0F, line(2), theta, p, 1.0F, &residual);
  const REAL scale = std::fabs(row.slope) * 100.0F + std::fabs(row.offset);
  const REAL rounding = scale * 4.0E-6F;
  EXPECT_NEAR(theta[0], row.slope, rounding);
  EXPECT_NEAR(theta[1], row.offset, rounding);
  for (int x = 3; x <= 100; ++x) {
    RecLQIdentPoly(static_cast<REAL>(x), line(x), theta, p, 1.0F, &residual);
    EXPECT_NEAR(residual, 0.0F, rounding) << "x = " << x;
  }
  EXPECT_NEAR(theta[0], row.slope, rounding);
  EXPECT_NEAR(theta[1], row.offset, rounding);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineFit,
                         testing::Values(LineRow{"Rising", 0.5F, 3.0F},
                                         LineRow{"Falling", -0.02F, 40.0F},
                                         LineRow{"Flat", 0.0F, -7.25F}),
                         korvan::test::CaseName());

// The residual is the error of the prediction made before the update.
TEST(LineFit, ResidualIsTheAPrioriError) {
  REAL theta[2] = {1.0F, 2.0F};
  REAL p[3] = {1.0F, 0.0F, 1.0F};
  REAL residual = 0.0F;
  RecLQIdentPoly(3.0F, 10.0F, theta, p, 1.0F, &residual);
  EXPECT_EQ(residual, 5.0F);  // 10 - (1 x 3 + 2)
  // P phi = (3, 1), s = 1 + 9 + 1 = 11: theta moves by (3, 1) x 5 / 11.
  EXPECT_FLOAT_EQ(theta[0], 1.0F + 15.0F / 11.0F);
  EXPECT_FLOAT_EQ(theta[1], 2.0F + 5.0F / 11.0F);
  EXPECT_FLOAT_EQ(p[0], 1.0F - 9.0F / 11.0F);
  EXPECT_FLOAT_EQ(p[1], -3.0F / 11.0F);
  EXPECT_FLOAT_EQ(p[2], 1.0F - 1.0F / 11.0F);
}

// A forgetting factor below 1 inflates the covariance by 1 / lambda.
TEST(LineFit, ForgettingFactorScalesTheCovariance) {
  REAL theta[2] = {0.0F, 0.0F};
  REAL p[3] = {1.0F, 0.0F, 1.0F};
  REAL residual = 0.0F;
  RecLQIdentPoly(0.0F, 0.0F, theta, p, 0.5F, &residual);
  // phi = (0, 1): P phi = (0, 1), s = 0.5 + 1; P22 = (1 - 1 / 1.5) / 0.5.
  EXPECT_FLOAT_EQ(p[0], 2.0F);
  EXPECT_FLOAT_EQ(p[1], 0.0F);
  EXPECT_FLOAT_EQ(p[2], (1.0F - 1.0F / 1.5F) / 0.5F);
}

// ---- Calc_T_sum -------------------------------------------------------------------------------

// A first-order response y0 + d (1 - exp(-t / tau)) has T-sum tau; rectangles of 1 % of tau
// bias the area by about half a sample.
TEST(SumTimeConstant, ApproachesTheTimeConstantOfAFirstOrderResponse) {
  for (const REAL d : {4.0F, -2.5F}) {
    constexpr REAL kTau = 8.0F;
    constexpr REAL kSample = 0.08F;
    constexpr REAL kY0 = 20.0F;
    REAL area = 0.0F;
    REAL tSum = 0.0F;
    REAL t = 0.0F;
    for (int n = 1; n <= 1000; ++n) {  // ten time constants
      t = static_cast<REAL>(n) * kSample;
      const REAL y = kY0 + d * static_cast<REAL>(1.0 - std::exp(-static_cast<double>(t) / kTau));
      tSum = Calc_T_sum(y, kY0, t, kSample, &area);
    }
    EXPECT_NEAR(tSum, kTau, 0.01F * kTau) << "d = " << d;
    // Taking the present value as final: the area is d t less the area above the response.
    EXPECT_NEAR(area, d * (t - kTau), 0.01F * std::fabs(d) * kTau);
  }
}

struct SumRow {
  const char* name;
  REAL y;
  REAL y0;
  REAL areaBefore;
  REAL t;
  REAL expected;
  REAL areaAfter;
};

class SumTimeCase : public testing::TestWithParam<SumRow> {};

TEST_P(SumTimeCase, ReturnsTheEstimateOrTheElapsedTime) {
  const SumRow row = GetParam();
  REAL area = row.areaBefore;
  EXPECT_FLOAT_EQ(Calc_T_sum(row.y, row.y0, row.t, 0.5F, &area), row.expected);
  EXPECT_FLOAT_EQ(area, row.areaAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SumTimeCase,
    testing::Values(
        // The first sample after the step, still at y0: nothing added, the elapsed time back.
        SumRow{"FirstSampleAtRest", 5.0F, 5.0F, 0.0F, 0.5F, 0.5F, 0.0F},
        // Area 2 + 0.5 x 2 = 3 over a response of 2: t - 1.5.
        SumRow{"RisingResponse", 7.0F, 5.0F, 2.0F, 4.0F, 2.5F, 3.0F},
        SumRow{"FallingResponse", 3.0F, 5.0F, -2.0F, 4.0F, 2.5F, -3.0F},
        // An overshoot back across y0 leaves area and response of opposite signs.
        SumRow{"ResponseAgainstItsArea", 4.0F, 5.0F, 2.0F, 4.0F, 4.0F, 1.5F}),
    korvan::test::CaseName());

// ---- T_Sum_Settings ---------------------------------------------------------------------------

TEST(TSumRule, GivesTheFastSetting) {
  REAL gain = 0.0F;
  REAL ti = 0.0F;
  REAL td = 0.0F;
  REAL tf = 0.0F;
  T_Sum_Settings(0.5F, 10.0F, &gain, &ti, &td, &tf);
  EXPECT_EQ(gain, 4.0F);
  EXPECT_EQ(ti, 8.0F);
  EXPECT_EQ(td, 1.94F);
  EXPECT_FLOAT_EQ(tf, 0.194F);
  EXPECT_EQ(tf, td / 10.0F);
}

TEST(TSumRule, ProcessGainZeroLeavesTheGainAlone) {
  REAL gain = 1.25F;
  REAL ti = 0.0F;
  REAL td = 0.0F;
  REAL tf = 0.0F;
  T_Sum_Settings(0.0F, 10.0F, &gain, &ti, &td, &tf);
  EXPECT_EQ(gain, 1.25F);
  EXPECT_EQ(ti, 8.0F);
  EXPECT_EQ(td, 1.94F);
}

// ---- The step's record and its shape --------------------------------------------------------

// Once every stretch is full, pairs merge and the stretches are twice as long: the record always
// covers the whole step, and holds the sum of every cycle.
TEST(StepRecord, MergesItsStretchesWhenFull) {
  REAL record[korvan::kRecordStretches] = {};
  UDINT spacing = 1;
  UDINT cycles = 0;
  for (int n = 1; n <= 100; ++n) {
    korvan::RecordResponse(static_cast<REAL>(n), record, &spacing, &cycles);
  }
  EXPECT_EQ(cycles, 100U);
  EXPECT_EQ(spacing, 4U);  // 32 and 64 cycles filled the record
  REAL sum = 0.0F;
  for (const REAL stretch : record) {
    sum += stretch;
  }
  EXPECT_EQ(sum, 5050.0F);
  EXPECT_EQ(record[0], 1.0F + 2.0F + 3.0F + 4.0F);
  EXPECT_EQ(record[24], 97.0F + 98.0F + 99.0F + 100.0F);
  EXPECT_EQ(record[25], 0.0F);
}

struct ValleyRow {
  const char* name;
  std::vector<REAL> increments;
  REAL depth;
};

class Valley : public testing::TestWithParam<ValleyRow> {};

TEST_P(Valley, IsTheDeepestBelowAPeakOnEachSide) {
  const ValleyRow& row = GetParam();
  EXPECT_EQ(korvan::DeepestValley(row.increments.data(), static_cast<UDINT>(row.increments.size())),
            row.depth);
}

INSTANTIATE_TEST_SUITE_P(Cases, Valley,
                         testing::Values(ValleyRow{"OnePeak", {1, 4, 3, 2, 1, 0.5F}, 0.0F},
                                         ValleyRow{"SecondRise", {1, 4, 2, 1, 3, 1}, 2.0F},
                                         ValleyRow{"RisingToTheEnd", {4, 1, 2}, 1.0F},
                                         ValleyRow{"TooShort", {4, 1}, 0.0F}),
                         korvan::test::CaseName());

TEST(Outlier, LiesBeyondBothNeighboursOnOneSide) {
  EXPECT_TRUE(korvan::IsolatedOutlier(1.0F, 5.0F, 2.0F, 2.5F));
  EXPECT_FALSE(korvan::IsolatedOutlier(1.0F, 5.0F, 2.0F, 3.0F));
  EXPECT_TRUE(korvan::IsolatedOutlier(1.0F, -5.0F, 2.0F, 5.5F));
  // A step between the neighbours, however large, is no outlier.
  EXPECT_FALSE(korvan::IsolatedOutlier(0.0F, 100.0F, 100.0F, 1.0F));
  EXPECT_FALSE(korvan::IsolatedOutlier(0.0F, 50.0F, 100.0F, 1.0F));
}

// The sums give the exact line; a sample taken back out leaves the line of the others.
TEST(LineSums, GiveTheLeastSquaresLine) {
  LREAL sums[5] = {};
  for (int k = 1; k <= 10; ++k) {
    korvan::AddToLineSums(sums, static_cast<REAL>(k), 3.0F + 0.5F * static_cast<REAL>(k), true);
  }
  korvan::AddToLineSums(sums, 4.0F, 100.0F, true);
  korvan::AddToLineSums(sums, 4.0F, 100.0F, false);
  LREAL slope = 0.0;
  LREAL intercept = 0.0;
  ASSERT_TRUE(korvan::LineOfSums(sums, &slope, &intercept));
  EXPECT_DOUBLE_EQ(slope, 0.5);
  EXPECT_DOUBLE_EQ(intercept, 3.0);
  LREAL one[5] = {};
  korvan::AddToLineSums(one, 1.0F, 1.0F, true);
  EXPECT_FALSE(korvan::LineOfSums(one, &slope, &intercept));
}

}  // namespace
