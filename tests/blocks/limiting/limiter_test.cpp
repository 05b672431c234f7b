// The limiter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/limiter.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;
using korvan::test::Limiter;
using korvan::test::LimiterParameters;

// ---- The limiter ----------------------------------------------------------------------------

struct LimiterCase {
  const char* name;
  // In the order of the braces below: minimum, maximum, rise rate, fall rate.
  LimiterParameters parameters;
  // Rates are per second, so this sets the step per call: 2.0 at 100000 µs moves Out by 0.2.
  UDINT cycleMicroseconds;
  std::vector<REAL> in;
  // Expected Out of the call with the same index in `in`.
  std::vector<REAL> out;
};

class LimiterTable : public testing::TestWithParam<LimiterCase> {};

// One record goes through all the calls, so each expected value builds on the one before. The size
// check ends the case before c.out could be read past its end.
TEST_P(LimiterTable, FollowsItsBandAndRates) {
  const LimiterCase& c = GetParam();
  CycleTime cycle(c.cycleMicroseconds);
  KorvanLimiterInstance inst = Limiter(c.parameters);
  ASSERT_EQ(c.in.size(), c.out.size());
  for (std::size_t i = 0; i < c.in.size(); ++i) {
    inst.In = c.in[i];
    KorvanLimiter(&inst);
    EXPECT_FLOAT_EQ(inst.Out, c.out[i]) << "call " << i;
  }
}

// A band of 0 and 0 means no band, and a rate of 0 means no rate limit in that direction. In
// FallRateRampsDown 5.0 per s gives 0.5 per call, so Out goes 0, -0.5, -1.0 and then jumps up to
// 4.0, the rise being free.
INSTANTIATE_TEST_SUITE_P(
    Cases, LimiterTable,
    testing::Values(
        LimiterCase{"NoLimitsPassesThrough", {}, 10000, {1.0F, -1e30F, 5.5F}, {1.0F, -1e30F, 5.5F}},
        LimiterCase{"BandClamps",
                    {0.0F, 10.0F, 0.0F, 0.0F},
                    10000,
                    {12.0F, -1.0F, 4.0F},
                    {10.0F, 0.0F, 4.0F}},
        LimiterCase{"RiseRateRampsFallFollowsAtOnce",
                    {0.0F, 0.0F, 2.0F, 0.0F},
                    100000,
                    {1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 0.0F},
                    {0.2F, 0.4F, 0.6F, 0.8F, 1.0F, 1.0F, 0.0F}},
        LimiterCase{"FallRateRampsDown",
                    {-10.0F, 10.0F, 0.0F, 5.0F},
                    100000,
                    {-10.0F, -10.0F, 4.0F},
                    {-0.5F, -1.0F, 4.0F}},
        LimiterCase{"NegativeBandAllowed",
                    {-5.0F, -2.0F, 0.0F, 0.0F},
                    10000,
                    {0.0F, -9.0F},
                    {-2.0F, -5.0F}}),
    korvan::test::CaseName{});

// The preset 50 is cut to MaxOut and shows as 10 in the call of its edge, untouched by the fall
// rate. The next call heads for In = 0 at 5.0 per s, that is 0.5 per call, and gives 9.5.
TEST(Limiter, PresetSetsOutWithinTheBandThenRatesActFromThere) {
  CycleTime cycle(100000);
  KorvanLimiterInstance inst = Limiter({0.0F, 10.0F, 0.0F, 5.0F});
  inst.OutPreset = 50.0F;
  inst.PresetOut = true;
  inst.In = 0.0F;
  KorvanLimiter(&inst);
  EXPECT_EQ(inst.Out, 10.0F);
  KorvanLimiter(&inst);  // PresetOut still TRUE: no new edge
  EXPECT_FLOAT_EQ(inst.Out, 9.5F);
}

TEST(Limiter, PresetEdgeBeforeAValidSetActsAfterTheTakeOver) {
  CycleTime cycle(10000);
  // The minimum above the maximum is refused, so the block stands in Error while the preset edge
  // is already there.
  KorvanLimiterInstance inst = Limiter({3.0F, 2.0F, 0.0F, 0.0F});
  inst.OutPreset = 7.0F;
  inst.PresetOut = true;
  KorvanLimiter(&inst);
  EXPECT_TRUE(inst.Error);
  // Both limits 0 switch the band off, so the preset 7 comes through uncut.
  inst.MinOut = 0.0F;
  inst.MaxOut = 0.0F;
  inst.Update = true;
  KorvanLimiter(&inst);
  EXPECT_EQ(inst.Out, 7.0F);
}

TEST(Limiter, BandMovedUnderAFallRateReturnsAtTheRate) {
  CycleTime cycle(100000);
  KorvanLimiterInstance inst = Limiter({0.0F, 100.0F, 0.0F, 5.0F});
  inst.In = 80.0F;
  // The rise rate is 0, so the first call reaches 80 at once.
  KorvanLimiter(&inst);
  ASSERT_EQ(inst.Out, 80.0F);
  inst.MaxOut = 10.0F;
  inst.Update = true;
  REAL expected = 80.0F;
  // From 80 to 10 at 0.5 per call takes 140 calls; 200 only bounds the loop, which ends once the
  // expected value has reached the new maximum.
  for (int i = 0; i < 200 && expected > 10.0F; ++i) {
    KorvanLimiter(&inst);
    // The last step is cut at the limit, as Out must not fall below the new band's maximum while
    // In is still 80.
    expected = std::fmax(expected - 0.5F, 10.0F);
    ASSERT_NEAR(inst.Out, expected, 1e-4F) << "call " << i;
  }
  EXPECT_EQ(inst.Out, 10.0F);
}

struct RefusedCase {
  const char* name;
  LimiterParameters parameters;
  // StatusCode when the set is refused at enable, with no earlier set to go on with.
  DINT error;
  // StatusCode when the same set is refused on an update of a running block.
  DINT warning;
};

class LimiterRefused : public testing::TestWithParam<RefusedCase> {};

// Each bad set is tried twice: on a fresh record, which must go to Error, and as an update of a
// running one, which must stay Active with the set it had.
TEST_P(LimiterRefused, ErrorAtEnableWarningOnUpdate) {
  const RefusedCase& c = GetParam();
  CycleTime cycle(10000);
  KorvanLimiterInstance inst = Limiter(c.parameters);
  KorvanLimiter(&inst);
  EXPECT_EQ(inst.StatusCode, c.error);
  EXPECT_TRUE(inst.Error);

  KorvanLimiterInstance running = Limiter({0.0F, 10.0F, 0.0F, 0.0F});
  // Above the old maximum of 10, so Out shows after the refused update whether the old band still
  // acts.
  running.In = 20.0F;
  KorvanLimiter(&running);
  running.MinOut = c.parameters.minOut;
  running.MaxOut = c.parameters.maxOut;
  running.RiseRateLimit = c.parameters.rise;
  running.FallRateLimit = c.parameters.fall;
  running.Update = true;
  KorvanLimiter(&running);
  EXPECT_EQ(running.StatusCode, c.warning);
  EXPECT_TRUE(running.Active);
  EXPECT_EQ(running.Out, 10.0F);  // the old band goes on
}

// Equal limits are refused here at 5 and 5, though 0 and 0 is a valid set. The last case breaks
// the limits and both rates at once and expects the code of the limits, which fixes the order of
// the checks.
INSTANTIATE_TEST_SUITE_P(Cases, LimiterRefused,
                         testing::Values(RefusedCase{"EqualNonZeroLimits",
                                                     {5.0F, 5.0F, 0.0F, 0.0F},
                                                     korvan::kErrOutputLimits,
                                                     korvan::kWarnOutputLimits},
                                         RefusedCase{"MinAboveMax",
                                                     {3.0F, 2.0F, 0.0F, 0.0F},
                                                     korvan::kErrOutputLimits,
                                                     korvan::kWarnOutputLimits},
                                         RefusedCase{"NegativeRise",
                                                     {0.0F, 10.0F, -1.0F, 0.0F},
                                                     korvan::kErrRiseRateNegative,
                                                     korvan::kWarnRiseRateNegative},
                                         RefusedCase{"NegativeFallAfterBadRise",
                                                     {0.0F, 10.0F, 0.0F, -1.0F},
                                                     korvan::kErrFallRateNegative,
                                                     korvan::kWarnFallRateNegative},
                                         RefusedCase{"LimitsBeforeRates",
                                                     {3.0F, 2.0F, -1.0F, -1.0F},
                                                     korvan::kErrOutputLimits,
                                                     korvan::kWarnOutputLimits}),
                         korvan::test::CaseName{});

// Non-finite values run through defined float arithmetic; with finite limits a NaN input never
// reaches Out, since every comparison with it is false and the bound is taken instead.
TEST(Limiter, NonFiniteInputsStayDefined) {
  CycleTime cycle(10000);
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  const REAL inf = std::numeric_limits<REAL>::infinity();
  // The first set has no band at all, and even there a NaN input must not show in Out; the third
  // pairs an infinite rise rate with a free fall.
  for (const LimiterParameters& p :
       {LimiterParameters{}, LimiterParameters{0.0F, 10.0F, 1.0F, 1.0F},
        LimiterParameters{-5.0F, 5.0F, inf, 0.0F}}) {
    KorvanLimiterInstance inst = Limiter(p);
    // The finite value comes last, so it is checked against whatever the non-finite ones left in
    // the record.
    for (REAL in : {nan, inf, -inf, 1.0F}) {
      inst.In = in;
      KorvanLimiter(&inst);
      EXPECT_FALSE(std::isnan(inst.Out));
    }
  }
  KorvanLimiterInstance nonsense = Limiter({nan, nan, nan, -inf});
  for (REAL in : {nan, inf, 1.0F}) {
    nonsense.In = in;
    KorvanLimiter(&nonsense);
  }
  EXPECT_TRUE(nonsense.Error);  // the negative fall rate is refused
}

TEST(Limiter, SteadyCallsAllocateNothing) {
  CycleTime cycle(10000);
  KorvanLimiterInstance inst = Limiter({-5.0F, 5.0F, 1.0F, 1.0F});
  // The first call takes the parameters over; the counter starts after it, so only steady calls
  // are counted.
  KorvanLimiter(&inst);
  const korvan::test::AllocationCounter counter;
  for (int i = 0; i < 1000; ++i) {
    // In jumps between both sides of the band while the rates allow 0.01 per call, so the rate
    // limit is at work in the counted calls.
    inst.In = (i % 2 == 0) ? 10.0F : -10.0F;
    KorvanLimiter(&inst);
  }
  EXPECT_EQ(counter.HeapAllocations(), 0U);
  EXPECT_EQ(counter.MemoryRequests(), 0U);
}

}  // namespace
