// The PID step: conditional integration, the filtered derivative, the limits and the status
// codes, and the precisions it computes in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "blocks/pid/pid_algorithm.hpp"
#include "dsys/exp.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::PID;

// The caller-owned memory of the controller and what one step writes.
struct Memory {
  REAL out = 0.0F;
  REAL p = 0.0F;
  // The integral part is state as well as output: a step reads the value left by the previous call
  // and adds to it. The same holds for d and limitState, so a test seeds these fields before Step,
  // or passes one Memory through several calls to play a sequence. out and p are worked out afresh
  // in each accepted step.
  REAL i = 0.0F;
  REAL d = 0.0F;
  DINT limitState = 0;
};

// The default band is wide enough that the integration and derivative tests stay inside it, so
// limitState stays 0 between their calls and does not block the integral.
struct Limits {
  REAL lower = -1000.0F;
  REAL upper = 1000.0F;
};

// The controller does not remember the last error. A caller that plays a sequence has to pass it
// on as previousError, otherwise the derivative part sees the wrong change. A limitDirection of 0
// blocks the integral in neither direction.
DINT Step(const PIDParameters& parameters, REAL error, REAL previousError, REAL sampleTime,
          Memory& m, Limits limits = {}, DINT limitDirection = 0) {
  return PID(&parameters, error, previousError, sampleTime, limits.lower, limits.upper,
             limitDirection, &m.out, &m.p, &m.i, &m.d, &m.limitState);
}

// ---- Status codes ----------------------------------------------------------------------------

struct StatusCase {
  const char* name;
  PIDParameters parameters;
  REAL sampleTime;
  Limits limits;
  DINT status;
};

class PidStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(PidStatus, RefusesInOrderAndWritesNothing) {
  const StatusCase& c = GetParam();
  // Five distinct non-zero values, so that a refused step that cleared, swapped or partly wrote
  // its outputs would show up.
  Memory m{11.0F, 22.0F, 33.0F, 44.0F, 7};
  EXPECT_EQ(Step(c.parameters, 1.0F, 0.5F, c.sampleTime, m, c.limits), c.status);
  EXPECT_EQ(m.out, 11.0F);
  EXPECT_EQ(m.p, 22.0F);
  EXPECT_EQ(m.i, 33.0F);
  EXPECT_EQ(m.d, 44.0F);
  EXPECT_EQ(m.limitState, 7);
}

constexpr PIDParameters kValid{2.0F, 1.0F, 0.5F, 0.1F};
// With this set every gain and time check has something to refuse, so the returned status shows
// which check comes first.
constexpr PIDParameters kAllNegative{-1.0F, -1.0F, -1.0F, -1.0F};

// The order under test is sample time, gain, Ti, Td, Tf, limits. In the cases from SampleTimeFirst
// to FilterTime everything checked later is wrong too: {1, -1, -1, -1} with limits 1 and 1 must
// still report the integration time. Equal limits count as crossed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PidStatus,
    testing::Values(
        StatusCase{"SampleTimeZero", kValid, 0.0F, {}, korvan::kPidSampleTimeNotPositive},
        StatusCase{"SampleTimeNegative", kValid, -0.01F, {}, korvan::kPidSampleTimeNotPositive},
        StatusCase{
            "SampleTimeFirst", kAllNegative, 0.0F, {1.0F, 1.0F}, korvan::kPidSampleTimeNotPositive},
        StatusCase{"GainBeforeTimesAndLimits",
                   kAllNegative,
                   0.01F,
                   {1.0F, 1.0F},
                   korvan::kPidGainNegative},
        StatusCase{"IntegrationTime",
                   {1.0F, -1.0F, -1.0F, -1.0F},
                   0.01F,
                   {1.0F, 1.0F},
                   korvan::kPidIntegrationTimeNegative},
        StatusCase{"DerivativeTime",
                   {1.0F, 1.0F, -1.0F, -1.0F},
                   0.01F,
                   {1.0F, 1.0F},
                   korvan::kPidDerivativeTimeNegative},
        StatusCase{"FilterTime",
                   {1.0F, 1.0F, 1.0F, -1.0F},
                   0.01F,
                   {1.0F, 1.0F},
                   korvan::kPidFilterTimeNegative},
        StatusCase{"LimitsEqual", kValid, 0.01F, {1.0F, 1.0F}, korvan::kPidLimitsCrossed},
        StatusCase{"LimitsCrossed", kValid, 0.01F, {2.0F, 1.0F}, korvan::kPidLimitsCrossed}),
    korvan::test::CaseName{});

// ---- Conditional integration -------------------------------------------------------------------

enum class Integral { Kept, Integrated, Cleared };

struct IntegrationCase {
  const char* name;
  REAL error;
  // Only the sign counts: a positive value blocks a positive error, a negative value blocks a
  // negative one.
  DINT limitDirection;
  // Seeded into Memory before the call. The step takes its blocking decision from this value and
  // then overwrites it with the new state.
  DINT limitState;  // from the previous call
  REAL integrationTime;
  Integral expected;
};

class PidIntegration : public testing::TestWithParam<IntegrationCase> {};

// Each case starts from an integral of 1 with K = 2 and T = 0.1. With Ti = 0.5 and an error of 1
// the increment is 0.1 / 0.5 x 2 x 1 = 0.4, so an integrating step ends at 1.4, a blocked one
// stays at 1 and a cleared one ends at 0. Td = 0 keeps the derivative out of it.
TEST_P(PidIntegration, StopsOnlyTowardsTheLimit) {
  const IntegrationCase& c = GetParam();
  constexpr REAL kT = 0.1F;
  constexpr REAL kGain = 2.0F;
  constexpr REAL kBefore = 1.0F;
  const PIDParameters parameters{kGain, c.integrationTime, 0.0F, 0.0F};
  Memory m;
  m.i = kBefore;
  m.limitState = c.limitState;
  ASSERT_EQ(Step(parameters, c.error, 0.0F, kT, m, {}, c.limitDirection), 0);
  switch (c.expected) {
    case Integral::Kept:
      EXPECT_EQ(m.i, kBefore);
      break;
    case Integral::Integrated: {
      // Below one sample the integral time counts as one sample: K x e per call.
      const REAL ti = c.integrationTime < kT ? kT : c.integrationTime;
      // The brackets follow the step's own order of REAL operations, which is what allows an exact
      // comparison. For Ti = 0.02 the time counts as 0.1, so an error of 1.5 adds 1 x 2 x 1.5 = 3
      // and gives 4.
      EXPECT_EQ(m.i, kBefore + ((kT / ti) * kGain) * c.error);
      // Keeps a row whose increment is zero from passing as integrated.
      EXPECT_NE(m.i, kBefore);
      break;
    }
    case Integral::Cleared:
      EXPECT_EQ(m.i, 0.0F);
      break;
  }
}

// Blocking is decided before the Ti = 0 rule: a blocked step keeps the integral even without
// integral action. ZeroErrorNeverBlocks uses Ti = 0 on purpose, because with Ti above 0 a zero
// increment would look the same as a blocked step. The most negative DINT has no positive
// counterpart, so a step that negated the direction to test its sign would fail there.
INSTANTIATE_TEST_SUITE_P(
    Cases, PidIntegration,
    testing::Values(
        IntegrationCase{"NegativeErrorAtLowerLimit", -1.0F, 0, -1, 0.5F, Integral::Kept},
        IntegrationCase{"PositiveErrorLeavesLowerLimit", 1.0F, 0, -1, 0.5F, Integral::Integrated},
        IntegrationCase{"PositiveErrorAtUpperLimit", 1.0F, 0, 1, 0.5F, Integral::Kept},
        IntegrationCase{"NegativeErrorLeavesUpperLimit", -1.0F, 0, 1, 0.5F, Integral::Integrated},
        IntegrationCase{"DirectionUpStopsPositiveError", 1.0F, 1, 0, 0.5F, Integral::Kept},
        IntegrationCase{"DirectionUpPassesNegativeError", -1.0F, 1, 0, 0.5F, Integral::Integrated},
        IntegrationCase{"DirectionDownStopsNegativeError", -1.0F, -1, 0, 0.5F, Integral::Kept},
        IntegrationCase{"DirectionDownPassesPositiveError", 1.0F, -1, 0, 0.5F,
                        Integral::Integrated},
        IntegrationCase{"AnyPositiveDirectionCounts", 1.0F, 1000, 0, 0.5F, Integral::Kept},
        IntegrationCase{"MostNegativeDirectionCounts", -1.0F, std::numeric_limits<DINT>::min(), 0,
                        0.5F, Integral::Kept},
        IntegrationCase{"NoIntegralActionClears", 1.0F, 0, 0, 0.0F, Integral::Cleared},
        IntegrationCase{"NoIntegralActionBlockedKeeps", -1.0F, 0, -1, 0.0F, Integral::Kept},
        IntegrationCase{"ZeroErrorNeverBlocks", 0.0F, 1, 1, 0.0F, Integral::Cleared},
        IntegrationCase{"IntegrationTimeBelowOneSample", 1.5F, 0, 0, 0.02F, Integral::Integrated},
        IntegrationCase{"IntegrationTimeOfOneSample", 1.5F, 0, 0, 0.1F, Integral::Integrated}),
    korvan::test::CaseName{});

// Taken literally, T / Ti = 10 would add 5 per call. Counted as one sample it adds 2 x 0.25 = 0.5,
// giving 0.5, 1.0 and 1.5, all exact in REAL.
TEST(Pid, IntegrationTimeBelowOneSampleAddsGainTimesErrorPerCall) {
  const PIDParameters parameters{2.0F, 0.001F, 0.0F, 0.0F};
  Memory m;
  for (int call = 1; call <= 3; ++call) {
    ASSERT_EQ(Step(parameters, 0.25F, 0.25F, 0.01F, m), 0);
    EXPECT_EQ(m.i, 0.5F * static_cast<REAL>(call));
  }
}

// ---- Derivative part ---------------------------------------------------------------------------

TEST(Pid, DerivativeIsOffWithoutDerivativeTimeOrBelowOneSampleOfFilterTime) {
  constexpr REAL kT = 0.1F;
  for (const PIDParameters& parameters :
       {PIDParameters{2.0F, 0.0F, 0.0F, 0.5F}, PIDParameters{2.0F, 0.0F, 1.0F, 0.0F},
        PIDParameters{2.0F, 0.0F, 1.0F, 0.05F}, PIDParameters{2.0F, 0.0F, 1.0F, 0.099999F}}) {
    Memory m;
    // A non-zero start shows that the part is cleared at once and does not merely decay from its
    // old value. The changing errors below show that no kick gets through either.
    m.d = 5.0F;
    REAL previous = 0.0F;
    for (REAL error : {1.0F, -3.0F, 7.0F}) {
      ASSERT_EQ(Step(parameters, error, previous, kT, m), 0);
      EXPECT_EQ(m.d, 0.0F) << "Td " << parameters.DerivativeTime << " Tf " << parameters.FilterTime;
      previous = error;
    }
  }
}

// A step in the error kicks the derivative part to K Td (1 - a) / T e; at constant error it then
// decays by a = exp(-T/Tf) per call, each product rounded once to REAL.
TEST(Pid, DerivativeKicksOnAStepAndDecaysGeometrically) {
  constexpr REAL kT = 0.1F;
  const PIDParameters parameters{2.0F, 0.0F, 0.5F, 0.3F};
  const double a = std::exp(-0.1 / 0.3);
  // With a = exp(-1/3) = 0.7165 this is 2 x 0.5 x 0.2835 / 0.1 x 1.5 = 4.252. It is computed in
  // double, hence the relative tolerance below.
  const double kick = 2.0 * 0.5 * (1.0 - a) / 0.1 * 1.5;
  Memory m;
  ASSERT_EQ(Step(parameters, 1.5F, 0.0F, kT, m), 0);
  EXPECT_NEAR(m.d, kick, 1e-6 * kick);

  // The quotient is formed in REAL before the exponential, as in the step. The double value a
  // above differs in its last digits and would not match bit for bit.
  const LREAL pole = korvan::Exp(-kT / 0.3F);
  for (int call = 0; call < 20; ++call) {
    // The step carries on from the stored REAL, so the expected value has to start from the
    // rounded part and not from an unrounded power of the pole.
    const REAL before = m.d;
    ASSERT_EQ(Step(parameters, 1.5F, 1.5F, kT, m), 0);
    EXPECT_EQ(m.d, static_cast<REAL>(static_cast<LREAL>(before) * pole)) << "call " << call;
  }
  // After 20 calls about 0.0054 is left of 4.252. The relative tolerance is ten times that of the
  // kick because each call adds a rounding.
  EXPECT_NEAR(m.d, kick * std::pow(a, 20), 1e-5 * kick);
}

// For a ramp in the error the recursion meets the continuous filter K Td s / (1 + Tf s) exactly
// at the sample instants: K Td r (1 - exp(-t/Tf)).
TEST(Pid, DerivativeFollowsTheContinuousFilterOnARamp) {
  constexpr REAL kT = 0.01F;
  constexpr double kRate = 2.0;
  const PIDParameters parameters{1.5F, 0.0F, 0.4F, 0.2F};
  Memory m;
  // The ramp is 0 at sample 0, so the first call already sees one regular increment and no jump.
  REAL previous = 0.0F;
  for (int k = 1; k <= 100; ++k) {
    // Computed from k and not summed up, so rounding errors do not build up along the ramp.
    const REAL error = static_cast<REAL>(kRate * 0.01 * k);
    ASSERT_EQ(Step(parameters, error, previous, kT, m), 0);
    // The part approaches 1.5 x 0.4 x 2 = 1.2; at sample 100, five filter times in, it is 1.2 x (1
    // - exp(-5)) = 1.192.
    const double continuous = 1.5 * 0.4 * kRate * (1.0 - std::exp(-0.01 * k / 0.2));
    EXPECT_NEAR(m.d, continuous, 2e-5 * continuous) << "sample " << k;
    previous = error;
  }
}

// ---- Precision ---------------------------------------------------------------------------------

struct Draw {
  PIDParameters parameters;
  REAL sampleTime, error, previousError, integral, derivative;
};

// The evaluation the step must follow: REAL throughout, the pole and the derivative update in
// LREAL with q = -T/Tf in REAL, the pole correctly rounded (korvan::Exp, swept against MPFR).
REAL ExpectedDerivative(const Draw& x) {
  const PIDParameters& p = x.parameters;
  const REAL q = -x.sampleTime / p.FilterTime;
  const LREAL a = korvan::Exp(q);
  // Tf / T is divided in REAL and only then widened; the product is rounded to REAL once, at the
  // end.
  const auto tdf = static_cast<REAL>(static_cast<LREAL>(p.DerivativeTime) *
                                     (static_cast<LREAL>(p.FilterTime / x.sampleTime) * (1.0 - a)));
  // Algebraically Tf cancels and leaves K Td (1 - a) / T. Simplifying the expression that way
  // would change the rounding and so the bits.
  const REAL g = (p.Gain * tdf) / p.FilterTime;
  // The kick is a REAL product, widened only for the sum with the decayed old part. That sum is
  // rounded to REAL once.
  return static_cast<REAL>(static_cast<LREAL>(g * (x.error - x.previousError)) +
                           static_cast<LREAL>(x.derivative) * a);
}

REAL ExpectedIntegral(const Draw& x) {
  const PIDParameters& p = x.parameters;
  // T / Ti comes first, then the gain, then the error. Multiplying gain and error first gives
  // other bits in some draws, which the test below counts.
  return x.integral + ((x.sampleTime / p.IntegrationTime) * p.Gain) * x.error;
}

// The published behaviour is bit-exact; the draws also show that all-LREAL or all-REAL
// evaluation, or another order, would give other bits.
TEST(Pid, FollowsItsPrecisionAndOrderBitForBit) {
  // The fixed seed repeats the same draws from run to run. How the distribution maps them to
  // floats is up to the standard library, so another library may give other values.
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> unit(0.05F, 1.0F);
  int derivativeInLreal = 0;
  int derivativeInReal = 0;
  int integralReordered = 0;
  for (int n = 0; n < 500; ++n) {
    const REAL t = 0.01F * unit(random);
    // The ranges keep each draw on the full formulas: Ti is at least about 0.25 against a sample
    // time of at most 0.01, and Tf is at least about 3.5 sample times, so neither the one-sample
    // floor of Ti nor the cut-off of the derivative applies. Braces evaluate their elements from
    // left to right, so the order of the draws is fixed.
    const Draw x{{10.0F * unit(random), 5.0F * unit(random), 3.0F * unit(random),
                  t * (1.0F + 50.0F * unit(random))},
                 t,
                 20.0F * unit(random) - 10.0F,
                 20.0F * unit(random) - 10.0F,
                 20.0F * unit(random) - 10.0F,
                 20.0F * unit(random) - 10.0F};
    Memory m;
    m.i = x.integral;
    m.d = x.derivative;
    // The huge band leaves the output as the plain sum, which the check of m.out needs.
    ASSERT_EQ(Step(x.parameters, x.error, x.previousError, x.sampleTime, m, {-1e30F, 1e30F}), 0);
    const REAL d = ExpectedDerivative(x);
    const REAL i = ExpectedIntegral(x);
    ASSERT_EQ(m.d, d) << "draw " << n;
    ASSERT_EQ(m.i, i) << "draw " << n;
    ASSERT_EQ(m.p, x.error * x.parameters.Gain);
    const REAL u = (m.p + m.i) + m.d;
    ASSERT_EQ(m.out, u);

    const PIDParameters& p = x.parameters;
    // The first alternative: the whole derivative in double, including the quotient under the
    // exponential, rounded once when it is compared.
    const double a = std::exp(-static_cast<double>(x.sampleTime) / p.FilterTime);
    const double lreal = static_cast<double>(p.Gain) * p.DerivativeTime * (1.0 - a) / x.sampleTime *
                             (static_cast<double>(x.error) - x.previousError) +
                         a * x.derivative;
    derivativeInLreal += static_cast<REAL>(lreal) != d ? 1 : 0;
    // A float argument selects the float overload of std::exp, so this second alternative stays in
    // REAL throughout.
    const REAL af = std::exp(-x.sampleTime / p.FilterTime);
    const REAL real =
        (p.Gain * p.DerivativeTime * (1.0F - af) / x.sampleTime) * (x.error - x.previousError) +
        af * x.derivative;
    derivativeInReal += real != d ? 1 : 0;
    const REAL reordered = x.integral + (x.sampleTime / p.IntegrationTime) * (p.Gain * x.error);
    integralReordered += reordered != i ? 1 : 0;
  }
  // One differing draw is enough for each count. If a count were 0, the exact comparisons above
  // could not tell the prescribed evaluation from that alternative.
  EXPECT_GT(derivativeInLreal, 0);
  EXPECT_GT(derivativeInReal, 0);
  EXPECT_GT(integralReordered, 0);
}

// ---- Limits ------------------------------------------------------------------------------------

struct LimitCase {
  const char* name;
  REAL sum;  // P + I + D before limiting
  REAL out;
  DINT limitState;
};

class PidLimits : public testing::TestWithParam<LimitCase> {};

// With K = 1 and neither integral nor derivative action the sum is the error itself.
TEST_P(PidLimits, LimitsTheSumAndReportsTheLimit) {
  const LimitCase& c = GetParam();
  const PIDParameters parameters{1.0F, 0.0F, 0.0F, 0.0F};
  Memory m;
  ASSERT_EQ(Step(parameters, c.sum, 0.0F, 0.01F, m, {-2.0F, 3.0F}), 0);
  EXPECT_EQ(m.out, c.out);
  EXPECT_EQ(m.limitState, c.limitState);
  EXPECT_EQ(m.p, c.sum);  // the parts stay unlimited
}

// Both limits are inclusive: a sum exactly on a limit already reports it, and that state blocks
// the integral in the next call. The two "Just" cases use the REAL next to the limit on the inner
// side, which must pass unchanged with state 0.
INSTANTIATE_TEST_SUITE_P(Cases, PidLimits,
                         testing::Values(LimitCase{"ExactlyLower", -2.0F, -2.0F, -1},
                                         LimitCase{"BelowLower", -5.0F, -2.0F, -1},
                                         LimitCase{"JustAboveLower", -1.9999999F, -1.9999999F, 0},
                                         LimitCase{"Between", 0.5F, 0.5F, 0},
                                         LimitCase{"JustBelowUpper", 2.9999998F, 2.9999998F, 0},
                                         LimitCase{"ExactlyUpper", 3.0F, 3.0F, 1},
                                         LimitCase{"AboveUpper", 1e30F, 3.0F, 1}),
                         korvan::test::CaseName{});

// A gain of 0 is accepted, not refused. It zeroes P, the integral's increment and the kick from
// the error change of 5, while the stored integral stays at 4 and the stored derivative still
// decays by exp(-0.5) = 0.607.
TEST(Pid, ZeroGainLeavesWhatIsLeftOfTheParts) {
  constexpr REAL kT = 0.1F;
  const PIDParameters parameters{0.0F, 0.5F, 1.0F, 0.2F};
  Memory m;
  m.i = 4.0F;
  m.d = 1.0F;
  ASSERT_EQ(Step(parameters, 3.0F, -2.0F, kT, m, {-10.0F, 4.5F}), 0);
  EXPECT_EQ(m.p, 0.0F);
  EXPECT_EQ(m.i, 4.0F);
  EXPECT_EQ(m.d, static_cast<REAL>(korvan::Exp(-kT / 0.2F)));
  EXPECT_EQ(m.out, 4.5F);  // 4 + 0.6 limited
  EXPECT_EQ(m.limitState, 1);

  const PIDParameters noIntegral{0.0F, 0.0F, 0.0F, 0.0F};
  // The memory still holds limitState 1 from the call before, so this also shows that a zero error
  // passes at the upper limit.
  ASSERT_EQ(Step(noIntegral, 0.0F, 3.0F, kT, m, {-10.0F, 4.5F}), 0);
  EXPECT_EQ(m.i, 0.0F);  // an error of 0 is never blocked: the Ti = 0 rule clears
}

// Non-finite values run through defined float arithmetic; the step never faults.
TEST(Pid, NonFiniteValuesStayDefined) {
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  const REAL inf = std::numeric_limits<REAL>::infinity();
  // As a sample time the smallest denormal makes quotients such as Tf / T overflow, while 3e38
  // overflows in products such as K x e.
  const REAL tiny = std::numeric_limits<REAL>::denorm_min();
  for (REAL v : {nan, inf, -inf, tiny, 3e38F}) {
    for (const PIDParameters& parameters :
         {PIDParameters{v, 1.0F, 1.0F, 0.1F}, PIDParameters{1.0F, v, v, v}, kValid}) {
      // One memory serves all three calls, so a NaN or infinity left in the integral or derivative
      // feeds the next step.
      Memory m;
      // The returned statuses are not checked, since some of these sets may be refused. What must
      // hold in either case is that limitState stays within -1 to 1.
      Step(parameters, v, 0.0F, 0.01F, m);
      Step(parameters, 1.0F, v, v, m, {v, 1.0F});
      Step(parameters, 1.0F, 1.0F, 0.01F, m, {-1.0F, v}, 1);
      EXPECT_TRUE(m.limitState >= -1 && m.limitState <= 1);
    }
  }
}

}  // namespace
