// The transfer-function block: order detection relative to the polynomial at the cycle's scale,
// the continuous and discrete paths, presets and the 0x80F00435 rules, refused sets (roots at
// s = 2/T and at the origin, non-finite coefficients), ordinary sets held bit for bit, one filter
// in several spellings and scaled by powers of ten, outputs beyond the REAL range, the published
// model and the resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/linear_blocks.hpp"
#include "tests/support/test_support.hpp"

namespace korvan::test {
namespace {

// The cycle times here are in microseconds: the tests divide them by 1e6F to get seconds, so 10000
// is 0.01 s and puts 2/T, the frequency scale of the continuous cases, at 200 1/s.
constexpr UDINT kTenMs = 10000;
// This is the REAL 0.01 widened to double, not the double 0.01. Expected values computed from it
// carry the rounding that a cycle time held in REAL has, where a plain 0.01 would differ from
// about the eighth digit on.
constexpr double kDt = 0.01F;
// These two are the accepted values of SystemType. The refused rows below use 2 and -1 to show
// that a value on either side of the pair is turned down.
constexpr DINT kContinuous = 0;
constexpr DINT kDiscrete = 1;

// Index i holds the coefficient of s^i or z^i, so the constant term comes first: {-0.5, 1} as a
// discrete denominator is z - 0.5. Entries left out of an initialiser become 0, which is how the
// short lists in the tests describe low orders.
struct Coefficients {
  REAL num[6];
  REAL den[6];
  DINT type;
};

// All six entries of both polynomials are overwritten, so nothing of a longer earlier set stays
// behind in the inputs. Only inputs change here: a running block goes on with the set it took over
// until Update is raised, which several tests rely on.
void Set(KorvanTransferFcnInstance& inst, const Coefficients& set) {
  std::copy(std::begin(set.num), std::end(set.num), inst.Numerator);
  std::copy(std::begin(set.den), std::end(set.den), inst.Denominator);
  inst.SystemType = set.type;
}

// The instance starts from all zeros and has not been called yet. The caller's first Call
// therefore sees the enable edge, takes the set over and runs the first step, all in one call.
KorvanTransferFcnInstance Enabled(const Coefficients& set) {
  KorvanTransferFcnInstance inst{};
  Set(inst, set);
  inst.Enable = true;
  return inst;
}

// One call is made per input and the state carries on from whatever the instance held before, so
// two successive uses form one longer run. The results are compared with == in most tests, which
// is why they are kept as REAL and not widened.
std::vector<REAL> Outputs(KorvanTransferFcnInstance& inst, const std::vector<REAL>& inputs) {
  std::vector<REAL> outputs;
  for (REAL in : inputs) {
    inst.In = in;
    Call(inst);
    outputs.push_back(inst.Out);
  }
  return outputs;
}

// Steps up and down, a change of sign, three calls at zero and eight equal values at the end:
// transients as well as settling show up when two filters are compared on it.
const std::vector<REAL> kSignal = {1.0F, 1.0F, 1.0F, -2.0F, -2.0F, 0.5F, 0.5F, 0.5F, 3.0F, 0.0F,
                                   0.0F, 0.0F, 1.0F, 1.0F,  1.0F,  1.0F, 1.0F, 1.0F, 1.0F, 1.0F};

TEST(TransferFcn, OrderZeroIsAGainWithoutState) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{3}, {1}, kContinuous});
  // The three inputs have different signs and sizes, and each result depends on its own call
  // alone: -2.5 gives -7.5 at once, with no trace of the 1.0 before it. The comparison can be
  // exact because the product is representable in REAL.
  for (REAL in : {1.0F, -2.5F, 0.125F}) {
    inst.In = in;
    Call(inst);
    EXPECT_EQ(inst.Out, 3.0F * in);
  }
  EXPECT_EQ(inst.Order, 0);
  EXPECT_EQ(inst.StatusCode, 0);

  // With a zero numerator the normalisation still reports a usable gain: a preset changes
  // nothing and warns of nothing.
  KorvanTransferFcnInstance zero = Enabled({{0}, {1}, kDiscrete});
  zero.In = 5.0F;
  Call(zero);
  // The preset is raised only after the first call has taken the set over, so that it meets a
  // running filter. A gain of 0 cannot give 2, and the output stays 0.
  zero.OutPreset = 2.0F;
  zero.PresetOut = true;
  Call(zero);
  EXPECT_EQ(zero.Out, 0.0F);
  EXPECT_EQ(zero.StatusCode, 0);
  EXPECT_TRUE(zero.GainInverseValid);
}

// A continuous first-order lag runs exactly as the PT1 block with the same gain and time constant.
TEST(TransferFcn, ContinuousLagIsThePT1) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{2}, {1, 0.1F}, kContinuous});
  KorvanPT1Instance pt1{};
  SetParameters(pt1, 2.0F, 0.1F, 0.0F);
  pt1.Enable = true;
  inst.In = pt1.In = 1.0F;
  Call(inst);
  // The first step follows from the bilinear substitution s = (2/T)(z - 1)/(z + 1): the
  // feedthrough of K / (1 + T1 s) is K T / (T + 2 T1). With K = 2, T = 0.01 and T1 = 0.1 that is
  // 0.02 / 0.21, about 0.0952. This checks against the formula before the PT1 block is used as the
  // reference, so an error common to both blocks would show.
  EXPECT_FLOAT_EQ(inst.Out, static_cast<REAL>(2.0 * kDt / (kDt + 0.2)));
  Call(pt1);
  EXPECT_EQ(inst.Out, pt1.Out);
  for (REAL in : kSignal) {
    inst.In = pt1.In = in;
    Call(inst);
    Call(pt1);
    EXPECT_EQ(inst.Out, pt1.Out);
  }
  // The last argument is the sampling time in the published record. A continuous system is
  // published with 0, and the discrete one in the next test with its cycle of 0.01 s.
  ExpectRecordHolds(inst.SystemReferenceRecord, {2, 0, 0, 0, 0, 0}, {1, 0.1F, 0, 0, 0, 0}, 0.0F);
}

// y(k) = 0.5 y(k-1) + u(k-1): static gain 2.
TEST(TransferFcn, DiscreteSystemAndItsPreset) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {-0.5F, 1}, kDiscrete});
  // The denominator z - 0.5 and numerator 1 give no feedthrough, so the first output is 0 although
  // the input is already 1. Then 0.5 * 0 + 1 = 1, 0.5 * 1 + 1 = 1.5, 1.75 and 1.875, all exact in
  // REAL.
  EXPECT_EQ(Outputs(inst, {1, 1, 1, 1, 1}), (std::vector<REAL>{0, 1, 1.5F, 1.75F, 1.875F}));
  ExpectRecordHolds(inst.SystemReferenceRecord, {1, 0, 0, 0, 0, 0}, {-0.5F, 1, 0, 0, 0, 0}, 0.01F);
  // The inverse of the static gain is the denominator over the numerator at z = 1: (1 - 0.5) / 1 =
  // 0.5. A preset uses it to find the input that would hold the wanted output, here 4 * 0.5 = 2.
  // The inputs that follow are exactly that 2, so the output stays at 4.
  EXPECT_EQ(inst.GainInverse, 0.5);
  inst.OutPreset = 4.0F;
  inst.PresetOut = true;
  EXPECT_EQ(Outputs(inst, {2, 2, 2, 2}), (std::vector<REAL>{4, 4, 4, 4}));
}

TEST(TransferFcn, NegligibleTrailingDenominatorLowersTheOrder) {
  CycleTime cycle(kTenMs);
  // At 2/T = 200 1/s the cubic term is 1e-9 * 200^3 = 0.008 beside 200^2 = 40000 for the square, a
  // share of 2e-7, and it is dropped. The outputs must equal those of the plain second-order set
  // exactly, so the dropped coefficient may not leak into the normalisation either.
  KorvanTransferFcnInstance small = Enabled({{1}, {1, 2, 1, 1e-9F}, kContinuous});
  KorvanTransferFcnInstance plain = Enabled({{1}, {1, 2, 1}, kContinuous});
  EXPECT_EQ(Outputs(small, kSignal), Outputs(plain, kSignal));
  EXPECT_EQ(small.Order, 2);
  // Just at 2^-23 the coefficient counts.
  KorvanTransferFcnInstance counted = Enabled({{1}, {1, 2, 1, 0x1p-23F}, kContinuous});
  Call(counted);
  EXPECT_EQ(counted.Order, 3);
}

TEST(TransferFcn, NumeratorAboveTheOrderIsPublishedButNotRun) {
  CycleTime cycle(kTenMs);
  // The 7 belongs to s^4 while the denominator stops at s^2. The filter runs as 1 / (1 + 0.5 s +
  // 0.1 s^2), but the record must still show the 7, because it publishes the set as entered and
  // not the part that runs.
  KorvanTransferFcnInstance high = Enabled({{1, 0, 0, 0, 7}, {1, 0.5F, 0.1F}, kContinuous});
  KorvanTransferFcnInstance plain = Enabled({{1}, {1, 0.5F, 0.1F}, kContinuous});
  EXPECT_EQ(Outputs(high, kSignal), Outputs(plain, kSignal));
  EXPECT_EQ(high.Order, 2);
  ExpectRecordHolds(high.SystemReferenceRecord, {1, 0, 0, 0, 7, 0}, {1, 0.5F, 0.1F, 0, 0, 0}, 0.0F);
}

// s / (1 + s) has no static gain: it runs with the warning, and a preset can only reset it to 0.
TEST(TransferFcn, DerivativeElementWarnsAndPresetsToZero) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{0, 1}, {1, 1}, kContinuous});
  // A step into s / (1 + s) passes nearly unchanged at first: the feedthrough is 200 / 201, about
  // 0.995. The output is therefore far from 0 before the preset, and the 0 expected later can only
  // come from the reset.
  inst.In = 1.0F;
  Call(inst);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00435));
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_NE(inst.Out, 0.0F);
  inst.In = 2.0F;
  Call(inst);

  inst.OutPreset = 3.0F;
  inst.PresetOut = true;
  Call(inst);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00435));
  // PresetOut is still TRUE but gives no new edge, so this is an ordinary step. With the input
  // held at 2 the output stays 0 only if the preset left the state that belongs to a constant
  // input of 2. A state merely cleared to 0 would let the feedthrough show again.
  Call(inst);
  EXPECT_EQ(inst.Out, 0.0F);  // the reset state is the steady state of the held input

  // The preset acts on a rising edge, so PresetOut has to be FALSE for one call before it can be
  // used again. The value 0 is one that a filter without static gain can hold, which is why this
  // preset ends with status 0 and removes the warning.
  inst.PresetOut = false;
  Call(inst);
  inst.OutPreset = 0.0F;
  inst.PresetOut = true;
  Call(inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.Active);

  // Over a status of 0 a preset to non-zero raises the warning again ...
  inst.PresetOut = false;
  Call(inst);
  inst.OutPreset = 3.0F;
  inst.PresetOut = true;
  Call(inst);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00435));

  // ... but it hides no other code: a refused update's warning stays.
  inst.SystemType = 2;
  inst.Update = true;
  inst.PresetOut = false;
  Call(inst);
  ASSERT_EQ(inst.StatusCode, Code(0x80F00430));
  inst.PresetOut = true;
  Call(inst);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00430));
  EXPECT_EQ(inst.Out, 0.0F);
}

// Each row gives two codes for the same set: the error when the block has nothing valid to run,
// and the warning when an earlier set goes on running. The unsupported SystemType is the case
// where the two end in different digits, 431 and 430.
struct RefusedRow {
  const char* name;
  Coefficients set;
  UDINT cycleTime;
  DINT error;
  DINT warning;
};

class TransferFcnRefused : public testing::TestWithParam<RefusedRow> {};

TEST_P(TransferFcnRefused, ErrorBeforeAValidSetAndWarningWhileOneRuns) {
  const RefusedRow& row = GetParam();
  CycleTime cycle(row.cycleTime);
  KorvanTransferFcnInstance inst = Enabled(row.set);
  inst.In = 1.0F;
  Call(inst);
  // With no accepted set behind it, the refusal leaves the block inactive and publishes no record:
  // SystemReference stays 0, so a consumer has nothing to read.
  EXPECT_EQ(inst.StatusCode, row.error);
  EXPECT_FALSE(inst.Active);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.ParametersValid);
  EXPECT_EQ(inst.SystemReference, 0U);

  // A valid discrete set, then the refused one on an update: the old set goes on.
  Set(inst, {{1}, {-0.5F, 1}, kDiscrete});
  UpdateTo(inst);
  ASSERT_EQ(inst.StatusCode, 0);
  Set(inst, row.set);
  UpdateTo(inst);
  EXPECT_EQ(inst.StatusCode, row.warning);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_EQ(inst.SystemTypeUsed, kDiscrete);
  EXPECT_EQ(inst.DenominatorUsed[0], -0.5);
  // The input is still 1, so the old lag with its static gain of 2 has to go on producing a
  // finite, non-zero output. A refused set that had partly reached the running coefficients would
  // show here, for example as NaN.
  Call(inst);
  EXPECT_TRUE(std::isfinite(inst.Out));
  EXPECT_NE(inst.Out, 0.0F);
}

constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
// At this cycle 2/T is exactly 128 1/s. The order-two row is (1 + s)(1 - s/128) multiplied out,
// and its coefficients are sums of powers of two, so its root lies exactly on the critical value
// without any rounding.
constexpr UDINT kPowerOfTwoCycle = 15625;  // 2^-6 s: the s = 2/T root is exact in REAL

// Under the bilinear substitution the leading discrete coefficient is the denominator's value at s
// = 2/T, and normalising divides by it, so a root there cannot be carried. The rows hide that root
// in products: at 0.1 s, -60 - 17 s + s^2 is (s - 20)(s + 3); at 10 ms the order-three row is (s -
// 200)(s^2 + 2 s + 5); at 1 ms the order-five row is (s - 2000)(s^4 + 1).
INSTANTIATE_TEST_SUITE_P(
    Sets, TransferFcnRefused,
    testing::Values(
        RefusedRow{"SystemTypeTwo", {{1}, {1, 1}, 2}, kTenMs, Code(0xC0F00431), Code(0x80F00430)},
        RefusedRow{
            "SystemTypeNegative", {{1}, {1, 1}, -1}, kTenMs, Code(0xC0F00431), Code(0x80F00430)},
        RefusedRow{"NoConstantCoefficients",
                   {{0, 1}, {0, 1}, kContinuous},
                   kTenMs,
                   Code(0xC0F00434),
                   Code(0x80F00434)},
        // Roots at the origin to LREAL precision: within 2^-52 of z = 0.
        RefusedRow{"RootsAtTheOriginInZ",
                   {{1e-17F, 1}, {-1e-17F, 1}, kDiscrete},
                   kTenMs,
                   Code(0xC0F00434),
                   Code(0x80F00434)},
        RefusedRow{"DenominatorZero",
                   {{1}, {0, -0.0F, 0, 0, 0, 0}, kDiscrete},
                   kTenMs,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"RootAtTwoOverTOrderOne",
                   {{1}, {1, -0.005F}, kContinuous},
                   kTenMs,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"RootAtTwoOverTOrderTwo",
                   {{1, 1}, {1, 1.0F - 0x1p-7F, -0x1p-7F}, kContinuous},
                   kPowerOfTwoCycle,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"InfiniteContinuousDenominator",
                   {{1}, {1, kInf}, kContinuous},
                   kTenMs,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"NaNContinuousDenominator",
                   {{1}, {1, 0.5F, kNaN}, kContinuous},
                   kTenMs,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        // Scaled up, the roots are where they were.
        RefusedRow{"RootsAtTheOriginInZScaledUp",
                   {{1e-11F, 1e6F}, {-1e-11F, 1e6F}, kDiscrete},
                   kTenMs,
                   Code(0xC0F00434),
                   Code(0x80F00434)},
        // A zero at -1e-14 1/s beside a pole at 0: below 2^-52 of 2/T at 1 ms.
        RefusedRow{"RootsAtTheOriginInS",
                   {{1e-14F, 1}, {0, 1, 1}, kContinuous},
                   1000,
                   Code(0xC0F00434),
                   Code(0x80F00434)},
        // Roots at s = 2/T that REAL cannot hit exactly: the leading discrete coefficient is
        // rounding, not 0.
        RefusedRow{"RootAtTwoOverTAtTenthOfASecond",
                   {{1}, {-20, 1}, kContinuous},
                   100000,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"RootAtTwoOverTAtTenMs",
                   {{1}, {-200, 1}, kContinuous},
                   kTenMs,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"RootAtTwoOverTInTimeConstantForm",
                   {{1}, {1, -0.05F}, kContinuous},
                   100000,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"RootAtTwoOverTOrderTwoAtTenthOfASecond",
                   {{1}, {-60, -17, 1}, kContinuous},
                   100000,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"RootAtTwoOverTOrderThreeAtTenMs",
                   {{1, 1}, {-1000, -395, -198, 1}, kContinuous},
                   kTenMs,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"RootAtTwoOverTOrderFiveAtOneMs",
                   {{1}, {-2000, 1, 0, 0, -2000, 1}, kContinuous},
                   1000,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"RootNextToTwoOverT",
                   {{1}, {-20.000002F, 1}, kContinuous},
                   100000,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        // A coefficient that is NaN or infinite: the denominator's with the denominator's code,
        // the numerator's, above the order too, with the general one.
        RefusedRow{"NaNDiscreteDenominator",
                   {{1}, {kNaN, 1}, kDiscrete},
                   kTenMs,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"InfiniteDiscreteDenominatorAboveTheOrder",
                   {{1}, {-0.5F, 1, 0, 0, 0, -kInf}, kDiscrete},
                   kTenMs,
                   Code(0xC0F00433),
                   Code(0x80F00433)},
        RefusedRow{"NaNNumerator",
                   {{kNaN}, {1, 1}, kContinuous},
                   kTenMs,
                   Code(0xC0F00436),
                   Code(0x80F00436)},
        RefusedRow{"InfiniteNumerator",
                   {{1, kInf}, {-0.5F, 1}, kDiscrete},
                   kTenMs,
                   Code(0xC0F00436),
                   Code(0x80F00436)},
        RefusedRow{"NegativeInfiniteNumeratorAboveTheOrder",
                   {{1, 0, 0, 0, 0, -kInf}, {1, 1}, kContinuous},
                   kTenMs,
                   Code(0xC0F00436),
                   Code(0x80F00436)}),
    CaseName());

// Next to s = 2/T within a few REAL steps of the constant coefficient, at any cycle: refused.
// A root 1e-4 away is a system the bilinear substitution can carry (an unstable one) and runs.
TEST(TransferFcn, RootNextToTwoOverTIsRefusedAtEveryCycle) {
  for (UDINT cycleTime : {1000U, 2000U, 5000U, kTenMs, 20000U, 100000U, 300000U, 1000000U}) {
    CycleTime cycle(cycleTime);
    // The division by 1e6F is done in REAL first, so the critical root is computed for the cycle
    // time as rounded to REAL. At 100000 that is 0.1F, slightly more than a tenth, and the root
    // lies slightly below 20.
    const double twoOverT = 2.0 / static_cast<double>(static_cast<REAL>(cycleTime) / 1e6F);
    const REAL root = static_cast<REAL>(twoOverT);
    // Five neighbouring REAL values are tried, from two steps below the root to two above, and 0
    // steps leaves it unchanged. In none of them does the leading discrete coefficient have to
    // come out as exactly 0, so a comparison with 0 alone would let some through.
    for (int steps = -2; steps <= 2; ++steps) {
      REAL shifted = root;
      for (int i = 0; i < std::abs(steps); ++i) {
        shifted = std::nextafter(shifted, steps > 0 ? kInf : 0.0F);
      }
      KorvanTransferFcnInstance inst = Enabled({{1}, {-shifted, 1}, kContinuous});
      Call(inst);
      EXPECT_EQ(inst.StatusCode, Code(0xC0F00433)) << cycleTime << " " << steps;
      EXPECT_FALSE(inst.Active);
    }
    // At 0.1 s these roots are near 19.998 and 20.002. The leading coefficient is then small but
    // made of real digits and not of rounding, so both sides must be accepted. The test covers
    // acceptance only, as the filters grow quickly.
    for (double off : {-1e-4, 1e-4}) {
      KorvanTransferFcnInstance inst =
          Enabled({{1}, {static_cast<REAL>(-twoOverT * (1.0 + off)), 1}, kContinuous});
      Call(inst);
      EXPECT_EQ(inst.StatusCode, 0) << cycleTime << " " << off;
    }
  }
}

// The same root is harmless in z: the discrete form is taken as given.
TEST(TransferFcn, RootAtTwoOverTIsRefusedOnlyInS) {
  CycleTime cycle(kTenMs);
  // These are the coefficients of the refused row RootAtTwoOverTOrderOne with only the type
  // changed. No substitution takes place for a discrete set, so nothing is divided by the value at
  // 2/T.
  KorvanTransferFcnInstance inst = Enabled({{1}, {1, -0.005F}, kDiscrete});
  Call(inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.ParametersValid);
}

// A constant coefficient counts down to the lowest frequency the filter resolves, 2^-52 of the
// cycle's scale (2/T in s, 1 in z): a numerator root at half of it beside a pole at the origin
// is a common factor and refused, one at twice of it runs, at every cycle.
TEST(TransferFcn, ConstantCoefficientCountsDownToTheLowestResolvedFrequency) {
  for (UDINT cycleTime : {100U, 1000U, kTenMs, 100000U, 1000000U}) {
    CycleTime cycle(cycleTime);
    const double twoOverT = 2.0 / static_cast<double>(static_cast<REAL>(cycleTime) / 1e6F);
    // The scale is what a frequency is measured against: 2/T for s, and 1 for z, where the cycle
    // time plays no part. At 10 ms the limit in s is 200 * 2^-52, about 4.4e-14, and in z it is
    // 2^-52, about 2.2e-16.
    for (const auto& [type, scale] :
         {std::pair{kContinuous, twoOverT}, std::pair{kDiscrete, 1.0}}) {
      for (const auto& [factor, code] : {std::pair{0.5, Code(0xC0F00434)}, std::pair{2.0, 0}}) {
        const auto root = static_cast<REAL>(factor * 0x1p-52 * scale);
        // In s the denominator is s + s^2 with a pole exactly at 0. In z its constant is -root, so
        // both polynomials have a tiny constant of the same size. With factor 0.5 the constants
        // count as 0 and a common factor remains; with factor 2 they count and the set runs.
        KorvanTransferFcnInstance inst =
            Enabled({{root, 1}, {type == kContinuous ? 0.0F : -root, 1, 1}, type});
        Call(inst);
        EXPECT_EQ(inst.StatusCode, code) << cycleTime << " " << type << " " << factor;
      }
    }
  }
}

// Transfer functions of ordinary size that the block accepted before its order and negligibility
// decisions became relative, each run through one fixed input sequence with a preset half-way;
// the outputs at a few cycles were recorded from the block of then and must stay bit for bit.
struct UnchangedRow {
  const char* name;
  Coefficients set;
  UDINT cycleTime;
  REAL outputs[8];
};

// The entries must ascend and the last must be the final cycle of the run, 399. SampledOutputs
// walks them with one pointer that it reads in every cycle, so an earlier last entry would leave
// it reading past the end.
constexpr int kSampledCycles[8] = {0, 1, 2, 5, 20, 100, 200, 399};

std::vector<REAL> SampledOutputs(const UnchangedRow& row) {
  CycleTime cycle(row.cycleTime);
  KorvanTransferFcnInstance inst = Enabled(row.set);
  inst.OutPreset = 0.5F;
  std::vector<REAL> sampled;
  const int* next = std::begin(kSampledCycles);
  for (int k = 0; k < 400; ++k) {
    // Each stretch of 37 cycles adds -1.5, 0 or 1.5, and a sawtooth of period 7 adds 0 to 1.5 in
    // steps of 0.25, so every input is exact in REAL. Cycle 0 gives -1.5 and cycle 200 gives 1.5 +
    // 1.0 = 2.5.
    inst.In = static_cast<REAL>((k / 37) % 3 - 1) * 1.5F + static_cast<REAL>(k % 7) * 0.25F;
    // PresetOut stays TRUE from cycle 200 on, but only its edge acts. In the row Lag, with gain 2,
    // the state becomes the steady one for an input of 0.25. The actual input of 2.5 then passes
    // the feedthrough 2/21: 0.5 + 2.25 * 2/21 is about 0.714, the value recorded there. Without
    // feedthrough, as in DiscreteLag, the output is exactly 0.5.
    inst.PresetOut = k >= 200;
    Call(inst);
    if (k == *next) {
      sampled.push_back(inst.Out);
      ++next;
    }
  }
  return sampled;
}

// The simplest row can be followed by hand: Gain turns the first input of -1.5 into -4.5, written
// -0x1.2p+2, and the 2.5 at cycle 200 into 7.5, preset or not. Several fifth-order rows are
// unstable and end in the millions, so a last-bit difference in an early cycle is amplified and
// shows at cycle 399. Reordering the arithmetic of the block can be enough to change these values.
const UnchangedRow kUnchangedRows[] = {
    UnchangedRow{
        "Gain",
        {{3}, {1}, kContinuous},
        kTenMs,
        {-0x1.2p+2F, -0x1.ep+1F, -0x1.8p+1F, -0x1.8p-1F, 0x0p+0F, 0x1.8p+2F, 0x1.ep+2F, 0x0p+0F}},
    UnchangedRow{"Lag",
                 {{2}, {1, 0.1F}, kContinuous},
                 kTenMs,
                 {-0x1.249248p-3F, -0x1.908b5p-2F, -0x1.22e9bp-1F, -0x1.790822p-1F, -0x1.33d7fap+0F,
                  0x1.0cd0c6p+2F, 0x1.6db6dcp-1F, 0x1.77eb8ap+0F}},
    UnchangedRow{"LagAtOneMs",
                 {{2}, {1, 0.1F}, kContinuous},
                 1000,
                 {-0x1.e9131cp-7F, -0x1.593616p-5F, -0x1.0696f4p-4F, -0x1.95bed8p-4F,
                  -0x1.208224p-2F, 0x1.24882ap+0F, 0x1.0b7672p-1F, 0x1.097202p+0F}},
    UnchangedRow{"LeadLag",
                 {{1, 0.5F}, {1, 0.05F}, kContinuous},
                 kTenMs,
                 {-0x1.b8ba2ep+3F, -0x1.27de26p+3F, -0x1.5fc89cp+2F, 0x1.300e84p+1F, 0x1.5e6da6p+2F,
                  0x1.3a520cp-1F, 0x1.2dd174p+4F, -0x1.ec1bacp+2F}},
    UnchangedRow{"SlowLeadLag",
                 {{1, 1000}, {1, 2000}, kContinuous},
                 kTenMs,
                 {-0x1.80003ep-1F, -0x1.4000b2p-1F, -0x1.00011p-1F, -0x1.0006b8p-3F,
                  -0x1.4a486p-15F, 0x1.00098cp+0F, 0x1.80002ap+0F, 0x1.0012aap-2F}},
    UnchangedRow{"Derivative",
                 {{0, 1}, {1, 1}, kContinuous},
                 kTenMs,
                 {-0x1.7e16ecp+0F, -0x1.3a9b28p+0F, -0x1.ef969p-1F, -0x1.9a904ap-3F, 0x1.208222p-3F,
                  0x1.6dbbecp+0F, 0x0p+0F, -0x1.a621e8p-1F}},
    UnchangedRow{"SlowDerivativeAtOneMs",
                 {{0, 100}, {1, 100}, kContinuous},
                 1000,
                 {-0x1.7fff82p+0F, -0x1.3ffe9cp+0F, -0x1.fffbbep-1F, -0x1.ffe522p-3F,
                  0x1.4a4398p-13F, 0x1.ffd9d2p+0F, 0x0p+0F, -0x1.3f86b6p+1F}},
    UnchangedRow{"Integrator",
                 {{1}, {0, 1}, kContinuous},
                 kTenMs,
                 {-0x1.eb851ep-8F, -0x1.5c28f6p-6F, -0x1.0a3d7p-5F, -0x1.a3d70ap-5F,
                  -0x1.428f5cp-3F, 0x1.2a3d7p-1F, 0x1.066666p-1F, 0x1.c851ecp+0F}},
    UnchangedRow{"IntegratorWithLag",
                 {{1}, {0, 1, 0.1F}, kContinuous},
                 100000,
                 {-0x1.99999ap-6F, -0x1.aaaaacp-4F, -0x1.b60b62p-3F, -0x1.da2074p-2F,
                  -0x1.8cd74cp+0F, 0x1.68c51ep+2F, 0x1.155556p-1F, 0x1.a77708p+3F}},
    UnchangedRow{"Unstable",
                 {{1}, {-1, 1}, kContinuous},
                 kTenMs,
                 {-0x1.edfd6cp-8F, -0x1.5f2696p-6F, -0x1.0df68ap-5F, -0x1.b2877p-5F,
                  -0x1.69e89ep-3F, 0x1.d2b34ep-2F, 0x1.07b7f6p-1F, 0x1.0a8206p+3F}},
    UnchangedRow{"Oscillating",
                 {{1}, {1, 0.2F, 1}, kContinuous},
                 kTenMs,
                 {-0x1.3a402cp-15F, -0x1.7b8e04p-13F, -0x1.d6e43ep-12F, -0x1.ca5916p-10F,
                  -0x1.1f25fap-6F, -0x1.d463d8p-10F, 0x1.00068cp-1F, 0x1.7d0f7ap-1F}},
    UnchangedRow{"TrailingNegligible",
                 {{1}, {1, 2, 1, 1e-9F}, kContinuous},
                 kTenMs,
                 {-0x1.377354p-15F, -0x1.76c958p-13F, -0x1.ceaafcp-12F, -0x1.b9cd3ep-10F,
                  -0x1.fad8a2p-7F, 0x1.52e6b8p-5F, 0x1.00067ep-1F, 0x1.347c76p-1F}},
    UnchangedRow{"TrailingCounted",
                 {{1}, {1, 2, 1, 0x1p-23F}, kContinuous},
                 kTenMs,
                 {-0x1.377172p-15F, -0x1.76c808p-13F, -0x1.ceaap-12F, -0x1.b9cce2p-10F,
                  -0x1.fad888p-7F, 0x1.52e69ep-5F, 0x1.00067ep-1F, 0x1.347c76p-1F}},
    UnchangedRow{"NumeratorAboveOrder",
                 {{1, 0, 0, 0, 7}, {1, 0.5F, 0.1F}, kContinuous},
                 kTenMs,
                 {-0x1.7f8824p-12F, -0x1.caaa28p-10F, -0x1.18baa8p-8F, -0x1.035e9ep-6F,
                  -0x1.faae5ep-4F, 0x1.50b4fcp-1F, 0x1.003fecp-1F, 0x1.a8695p-2F}},
    UnchangedRow{"OrderThreeAtQuarterSecond",
                 {{1}, {1, 0.875F, 0.21875F, 0.015625F}, kContinuous},
                 250000,
                 {-0x1.99999ap-5F, -0x1.e81b4ep-3F, -0x1.0aa362p-1F, -0x1.90c806p-1F,
                  -0x1.65e074p-1F, 0x1.1fc912p+1F, 0x1.222222p-1F, 0x1.d8a2d8p-1F}},
    UnchangedRow{"OrderFourAtOneSecond",
                 {{1, 0.5F}, {1, 4, 6, 4, 1}, kContinuous},
                 1000000,
                 {-0x1.2f684cp-5F, -0x1.87e6b8p-3F, -0x1.d5dc2ep-2F, -0x1.ae05b2p-1F,
                  -0x1.7e5e2cp-1F, 0x1.274e4cp+1F, 0x1.1948bp-1F, 0x1.c9a9d8p-1F}},
    UnchangedRow{"OrderFive",
                 {{1, 2, 3}, {1, 3, 3, 1, 0.5F, 0.1F}, kContinuous},
                 kTenMs,
                 {-0x1.716b66p-18F, -0x1.398e6p-15F, -0x1.0d555ap-13F, -0x1.0ae1d8p-10F,
                  -0x1.f4f5fp-6F, -0x1.832546p-4F, 0x1.0000f6p-1F, 0x1.b3ec16p-1F}},
    UnchangedRow{"LagsInSeries",
                 {{1.5F}, {1, 3.875F, 4.84375F, 2.421875F, 0.484375F, 0.03125F}, kContinuous},
                 kTenMs,
                 {0x0p+0F, 0x0p+0F, 0x0p+0F, -0x1.361ddcp-22F, -0x1.64dd08p-14F, -0x1.66e546p-6F,
                  0x1p-1F, 0x1.3db53ap-1F}},
    UnchangedRow{"OrderTwoAtPowerOfTwoCycle",
                 {{1, 1}, {1, 0.5F, 0.0625F}, kContinuous},
                 kPowerOfTwoCycle,
                 {-0x1.6be69cp-3F, -0x1.f04ae2p-2F, -0x1.663162p-1F, -0x1.c24d16p-1F,
                  -0x1.2e7b12p+0F, 0x1.c8b0aep+1F, 0x1.794cdep-1F, 0x1.7b0a32p+0F}},
    UnchangedRow{"DiscreteLag",
                 {{1}, {-0.5F, 1}, kDiscrete},
                 kTenMs,
                 {0x0p+0F, -0x1.8p+0F, -0x1p+1F, -0x1.6p+0F, -0x1.e3c78p-1F, 0x1.f0e1c4p+1F,
                  0x1p-1F, 0x1.43870ep+1F}},
    UnchangedRow{"DiscreteSlowLag",
                 {{0.001F}, {-0.999F, 1}, kDiscrete},
                 1000,
                 {0x0p+0F, -0x1.89374cp-10F, -0x1.68405cp-9F, -0x1.46dc9ap-8F, -0x1.fecbfep-7F,
                  0x1.d7b9b8p-5F, 0x1p-1F, 0x1.0c96d6p-1F}},
    UnchangedRow{"DiscreteResonance",
                 {{0.02F, 0.01F}, {0.7F, -1.6F, 1}, kDiscrete},
                 kTenMs,
                 {0x0p+0F, -0x1.eb851ep-7F, -0x1.10624ep-4F, -0x1.dd2bf6p-3F, -0x1.e74e04p-3F,
                  0x1.6331acp-1F, 0x1p-1F, 0x1.d83caep-3F}},
    UnchangedRow{
        "DiscreteMovingAverage",
        {{0.25F, 0.5F, 0.25F}, {0, 0, 1}, kDiscrete},
        kTenMs,
        {-0x1.8p-2F, -0x1.1p+0F, -0x1.4p+0F, -0x1p-1F, -0x1p-2F, 0x1.cp+0F, 0x1p+0F, 0x1.1p+0F}},
    UnchangedRow{"DiscreteOrderFive",
                 {{1, 1, 1, 1, 1, 1}, {0.01F, 0, 0, 0, -0.5F, 1}, kDiscrete},
                 kTenMs,
                 {-0x1.8p+0F, -0x1.cp+1F, -0x1.6p+2F, -0x1.31851ep+3F, -0x1.1309b6p+3F,
                  0x1.ac123cp+4F, 0x1.7a8f5cp+1F, 0x1.2deb62p+3F}},
    // Filters whose constant coefficients act far below the cycle's scale: lead-lags with slow
    // corners at fast cycles, a PID-like (1 + 4 s + 2 s^2) / (4 s (1 + 0.05 s)), an integrator
    // with a slow zero, and small constant coefficients in z beside large ones.
    UnchangedRow{"SquaredLeadLagAtOneMs",
                 {{1, 4, 4}, {1, 20, 100}, kContinuous},
                 1000,
                 {-0x1.ebb774p-5F, -0x1.9a2838p-5F, -0x1.488836p-5F, -0x1.4d0e48p-7F,
                  -0x1.088a3cp-11F, 0x1.4f4f9p-4F, 0x1.28f9f4p-1F, 0x1.ec77e6p-2F}},
    UnchangedRow{"SquaredLeadLagAtTenthOfAMs",
                 {{1, 4, 4}, {1, 20, 100}, kContinuous},
                 100,
                 {-0x1.eb8a28p-5F, -0x1.99a7dcp-5F, -0x1.47c3e4p-5F, -0x1.4837a8p-7F,
                  -0x1.a6d57p-15F, 0x1.487186p-4F, 0x1.28f62ep-1F, 0x1.eb9d1p-2F}},
    UnchangedRow{"SecondOrderLeadLagAtTenthOfAMs",
                 {{1, 1, 1}, {1, 10, 100}, kContinuous},
                 100,
                 {-0x1.eb8ac8p-7F, -0x1.99a9a6p-7F, -0x1.47c69ep-7F, -0x1.4848e8p-9F,
                  -0x1.dc2c4ep-17F, 0x1.4889d6p-6F, 0x1.0a3d8ep-1F, 0x1.fae81cp-2F}},
    UnchangedRow{"PidLikeAtOneMs",
                 {{1, 4, 2}, {0, 4, 0.2F}, kContinuous},
                 1000,
                 {-0x1.dbb90cp+3F, -0x1.83f756p+3F, -0x1.2dc9fep+3F, -0x1.a36608p+0F,
                  0x1.233be6p+1F, 0x1.55b28p+3F, 0x1.946f8ap+4F, -0x1.f0842ap+1F}},
    UnchangedRow{"IntegratorWithSlowZeroAtOneMs",
                 {{1e-4F, 1}, {0, 1, 1}, kContinuous},
                 1000,
                 {-0x1.8905p-11F, -0x1.164a68p-9F, -0x1.a96514p-9F, -0x1.4eb93ap-8F, -0x1.fe4a2p-7F,
                  0x1.df70dp-5F, 0x1.00a3c2p-1F, 0x1.3abff4p-1F}},
    UnchangedRow{
        "DiscreteSmallConstantsScaledUp",
        {{0.01F, 1e6F}, {-0.01F, 1e6F}, kDiscrete},
        10000,
        {-0x1.8p+0F, -0x1.4p+0F, -0x1p+0F, -0x1p-2F, 0x0p+0F, 0x1p+1F, 0x1.4p+1F, 0x0p+0F}},
    // Fifth-order sets of ordinary size drawn at random: coefficients 0.01 ... 100 to two
    // digits, cycles 1 ... 100 ms.
    UnchangedRow{"FifthOrder01",
                 {{0.095F, 0.38F, 0.21F, 0.49F, 3.9F, 0.91F},
                  {0.072F, 0.36F, 14, 0.043F, 23, 0.064F},
                  kContinuous},
                 17000,
                 {-0x1.5ce88cp+2F, 0x1.a4e264p+1F, -0x1.13ap+0F, 0x1.73c254p-1F, 0x1.ea05e8p-2F,
                  -0x1.46c208p-1F, 0x1.06af32p+3F, -0x1.43b5bap+2F}},
    UnchangedRow{
        "FifthOrder02",
        {{63, 0.58F, 0.015F, 1.3F, 0.24F, 0.072F}, {13, 0.94F, 78, 23, 0.019F, 38}, kContinuous},
        4200,
        {-0x1.772804p-9F, -0x1.3df598p-9F, -0x1.03fd1ap-9F, -0x1.44f8a6p-11F, -0x1.113b7ep-11F,
         0x1.4c4baep-8F, 0x1.025774p-1F, 0x1.06e0e8p-1F}},
    UnchangedRow{"FifthOrder03",
                 {{3, 3.4F, 34, 0.53F, 1.9F, 31}, {76, 0.02F, 0.28F, 18, 2, 3.5F}, kContinuous},
                 4900,
                 {-0x1.a89966p+3F, -0x1.60b88ap+3F, -0x1.18fa9cp+3F, -0x1.0aa01cp+1F,
                  0x1.0bb8b2p-1F, 0x1.0311aep+4F, -0x1.65badap+6F, 0x1.7812bep+5F}},
    UnchangedRow{
        "FifthOrder04",
        {{54, 0.18F, 0.11F, 3.8F, 0.37F, 0.81F}, {31, 0.041F, 3.1F, 26, 25, 2.7F}, kContinuous},
        25000,
        {-0x1.9f197ep-2F, -0x1.079758p-2F, -0x1.1c8a26p-3F, 0x1.75ca34p-4F, 0x1.2a929ap-3F,
         -0x1.cd06ecp-1F, 0x1.19199ap+0F, 0x1.5d0bc6p+2F}},
    UnchangedRow{
        "FifthOrder05",
        {{0.1F, 0.048F, 13, 24, 2.9F, 0.022F}, {2.3F, 1.9F, 8.3F, 0.9F, 95, 39}, kContinuous},
        3200,
        {-0x1.0c2becp-10F, -0x1.3d1144p-10F, -0x1.601cd8p-10F, -0x1.732572p-10F, -0x1.23892p-8F,
         0x1.d789f8p-7F, 0x1.f9b6f8p-2F, -0x1.756ee2p-1F}},
    UnchangedRow{"FifthOrder06",
                 {{1.5F, 0.13F, 15, 0.012F, 0.24F, 0.45F},
                  {0.4F, 0.09F, 0.011F, 0.076F, 6.4F, 0.27F},
                  kContinuous},
                 7100,
                 {-0x1.27b894p+1F, -0x1.934a66p+0F, -0x1.e7f546p-1F, 0x1.990934p-2F, 0x1.ff4c2cp-1F,
                  -0x1.08eb72p-2F, 0x1.094a8p+2F, 0x1.efdf2p-2F}},
    UnchangedRow{
        "FifthOrder07",
        {{12, 0.024F, 0.025F, 18, 1, 1}, {0.077F, 4.3F, 0.016F, 67, 0.15F, 0.94F}, kContinuous},
        62000,
        {-0x1.8ef09ap+0F, -0x1.14dcfap+0F, -0x1.9ce99cp-2F, 0x1.41c47ap+0F, 0x1.4317ccp-1F,
         -0x1.6d0fd4p-1F, 0x1.8c05f4p+1F, 0x1.7eeb14p+4F}},
    UnchangedRow{
        "FifthOrder08",
        {{13, 28, 0.94F, 0.021F, 0.34F, 48}, {0.37F, 15, 0.065F, 1.2F, 0.029F, 1.3F}, kContinuous},
        72000,
        {-0x1.ba4c0ep+5F, -0x1.6deae2p+5F, -0x1.1faf84p+5F, -0x1.57ee4ap+2F, 0x1.5f4294p+6F,
         0x1.e0301ep+15F, 0x1.707b9ap+6F, 0x1.0b0a38p+27F}},
    UnchangedRow{"FifthOrder09",
                 {{6.7F, 5.1F, 0.043F, 0.081F, 6.8F, 2.5F},
                  {8, 0.42F, 0.1F, 0.013F, 0.046F, 84},
                  kContinuous},
                 13000,
                 {-0x1.742de6p-5F, -0x1.431494p-5F, -0x1.0fd40ap-5F, -0x1.a4999ep-7F,
                  -0x1.103226p-6F, 0x1.d7c206p-4F, 0x1.1d82bp-1F, 0x1.13ec9ep-1F}},
    UnchangedRow{"FifthOrder10",
                 {{1.7F, 0.82F, 0.043F, 0.018F, 2.7F, 0.24F},
                  {35, 0.53F, 0.029F, 1.4F, 0.11F, 5.6F},
                  kContinuous},
                 35000,
                 {-0x1.3b073cp-4F, -0x1.6ddf94p-4F, -0x1.8f52cap-4F, -0x1.8b585p-4F,
                  -0x1.067d96p-2F, 0x1.609a98p+2F, 0x1.9b16acp-4F, -0x1.d1f1a8p+10F}},
    UnchangedRow{"FifthOrder11",
                 {{0.036F, 48, 0.64F, 0.82F, 0.25F, 0.1F},
                  {0.057F, 0.13F, 0.17F, 1.5F, 0.38F, 0.043F},
                  kContinuous},
                 5800,
                 {-0x1.b66a56p+1F, -0x1.5d5f4ep+1F, -0x1.076d56p+1F, -0x1.76c264p-3F,
                  0x1.ebaa82p-1F, -0x1.ad7948p-4F, 0x1.19a738p+2F, -0x1.0fe5ecp+0F}},
    UnchangedRow{"FifthOrder12",
                 {{1.3F, 1.4F, 0.62F, 0.15F, 6.3F, 0.57F},
                  {18, 0.78F, 12, 0.025F, 0.12F, 0.13F},
                  kContinuous},
                 3500,
                 {-0x1.ac5f5ep+2F, -0x1.73d9ecp+2F, -0x1.38ccfep+2F, -0x1.e22b36p+0F,
                  -0x1.2ae17p+1F, 0x1.40b24cp+4F, -0x1.33c996p+4F, 0x1.7c86f6p+6F}},
    UnchangedRow{"FifthOrder13",
                 {{0.13F, 61, 0.022F, 0.1F, 0.24F, 0.53F},
                  {28, 0.6F, 0.55F, 28, 0.016F, 0.69F},
                  kContinuous},
                 2700,
                 {-0x1.271b1ap+0F, -0x1.ec5a82p-1F, -0x1.8a3c82p-1F, -0x1.8a7ac4p-3F,
                  0x1.ad0042p-6F, 0x1.8838c4p+0F, -0x1.415cfap+6F, 0x1.cf0d98p+5F}},
    UnchangedRow{
        "FifthOrder14",
        {{19, 0.013F, 0.32F, 14, 0.016F, 58}, {0.46F, 62, 0.036F, 5.2F, 4.6F, 0.028F}, kContinuous},
        91000,
        {-0x1.5e837ap+8F, 0x1.69d73p+8F, -0x1.75fcaep+7F, 0x1.314702p+7F, -0x1.5b207p+6F,
         -0x1.36a77p+13F, 0x1.22ee28p+9F, 0x1.723a28p+27F}},
    UnchangedRow{"FifthOrder15",
                 {{0.012F, 0.49F, 24, 2.6F, 3.1F, 0.041F},
                  {0.016F, 0.034F, 4.9F, 3.7F, 0.033F, 0.011F},
                  kContinuous},
                 37000,
                 {-0x1.719aecp+3F, -0x1.1aea38p+4F, -0x1.c61e6ep+3F, 0x1.52ba6ep+4F, 0x1.178594p+2F,
                  -0x1.beb51ep+3F, 0x1.d3bd5ap+3F, 0x1.93ea94p+3F}},
    UnchangedRow{"FifthOrder16",
                 {{0.53F, 0.035F, 0.01F, 0.012F, 0.52F, 15},
                  {63, 0.048F, 4.2F, 0.045F, 63, 0.15F},
                  kContinuous},
                 37000,
                 {-0x1.11d3b8p+4F, 0x1.00b2b2p+4F, -0x1.3185fcp+3F, 0x1.af4d3p+2F, -0x1.00a838p+1F,
                  -0x1.097006p+3F, -0x1.448afap+9F, -0x1.26300ap+10F}},
    UnchangedRow{
        "FifthOrder17",
        {{8.5F, 7.5F, 6, 74, 0.048F, 0.34F}, {1.4F, 3.3F, 0.23F, 0.45F, 13, 5.2F}, kContinuous},
        49000,
        {-0x1.ad614cp-4F, -0x1.fd347ep-4F, -0x1.74a188p-3F, -0x1.deba68p-2F, -0x1.87e854p+1F,
         0x1.2f992ep+4F, 0x1.5681e8p-1F, -0x1.1e9a1p+6F}},
    UnchangedRow{"FifthOrder18",
                 {{0.28F, 0.012F, 85, 0.04F, 0.3F, 3.9F},
                  {10, 0.056F, 0.2F, 0.034F, 40, 0.014F},
                  kContinuous},
                 19000,
                 {-0x1.db7ac4p+3F, 0x1.0418eep+4F, -0x1.94b472p+3F, 0x1.8d9972p+3F, -0x1.c21e5p+2F,
                  -0x1.8fa4f8p+2F, -0x1.2f4014p+7F, -0x1.cea748p+7F}},
    UnchangedRow{"FifthOrder19",
                 {{0.022F, 0.77F, 0.25F, 0.024F, 42, 2.9F},
                  {1, 5.1F, 0.24F, 0.037F, 0.013F, 2.8F},
                  kContinuous},
                 8700,
                 {-0x1.a6c3p+0F, -0x1.92652ap+0F, -0x1.75ad6ap+0F, -0x1.dad702p-1F, -0x1.06d53p+1F,
                  0x1.3983aep+3F, -0x1.5c4e0cp+4F, -0x1.e52ddep+8F}},
    UnchangedRow{
        "FifthOrder20",
        {{0.05F, 0.071F, 88, 2.2F, 67, 86}, {5.3F, 0.042F, 9.7F, 0.21F, 4.3F, 53}, kContinuous},
        15000,
        {-0x1.392d6ep+1F, -0x1.083db4p+1F, -0x1.ad8536p+0F, -0x1.f87caep-2F, -0x1.1599a4p-2F,
         0x1.ff4de2p+1F, -0x1.477d22p+6F, -0x1.e1c786p+8F}},
    UnchangedRow{
        "FifthOrder21",
        {{0.13F, 5.3F, 0.076F, 6.8F, 0.24F, 1}, {33, 7.2F, 95, 0.03F, 0.31F, 0.052F}, kContinuous},
        11000,
        {-0x1.bf6da4p+4F, -0x1.592eccp+4F, -0x1.f03a18p+3F, 0x1.5767aep+0F, 0x1.0e3138p+5F,
         -0x1.41bf9ep+9F, -0x1.21e336p+11F, 0x1.3e4b4p+23F}},
    UnchangedRow{
        "FifthOrder22",
        {{91, 39, 0.17F, 62, 0.67F, 3.9F}, {1.3F, 87, 0.032F, 0.018F, 1.4F, 0.077F}, kContinuous},
        6700,
        {-0x1.1ea9fcp+6F, -0x1.9d00ep+5F, -0x1.0f501ep+5F, 0x1.f66ab4p+2F, 0x1.c36abep+4F,
         0x1.1325c8p+4F, 0x1.de6882p+6F, -0x1.01708ep+6F}},
    UnchangedRow{"FifthOrder23",
                 {{15, 0.023F, 0.34F, 0.36F, 11, 2.3F},
                  {0.18F, 0.5F, 0.028F, 0.46F, 0.057F, 0.18F},
                  kContinuous},
                 8700,
                 {-0x1.389a12p+4F, -0x1.10539cp+4F, -0x1.cbfa58p+3F, -0x1.6af13ap+2F,
                  -0x1.c38a2ap+2F, 0x1.d89c02p+5F, 0x1.07e056p+5F, -0x1.842438p+4F}},
    UnchangedRow{
        "FifthOrder24",
        {{0.015F, 3.2F, 1.2F, 23, 2.2F, 3.5F}, {0.023F, 2.2F, 16, 0.5F, 4.5F, 0.21F}, kContinuous},
        21000,
        {-0x1.48d408p+4F, -0x1.3c310ep+3F, -0x1.8e4f4p+1F, 0x1.6f6646p+2F, 0x1.b6ee8cp+2F,
         0x1.6cd352p+1F, 0x1.83fab4p+4F, -0x1.2fb0acp+4F}}

};

class TransferFcnUnchanged : public testing::TestWithParam<UnchangedRow> {};

TEST_P(TransferFcnUnchanged, RunsBitForBitAsBefore) {
  const UnchangedRow& row = GetParam();
  const std::vector<REAL> sampled = SampledOutputs(row);
  for (std::size_t i = 0; i < sampled.size(); ++i) {
    // The comparison is == and not a tolerance, so one differing bit in a non-zero output makes
    // the row fail. The status is not compared, since rows such as Derivative run with a warning
    // by design.
    EXPECT_EQ(sampled[i], row.outputs[i]) << "cycle " << kSampledCycles[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, TransferFcnUnchanged, testing::ValuesIn(kUnchangedRows), CaseName());

// A square wave of 1 and -0.5, 500 calls each, and the outputs it gives.
std::vector<REAL> SquareWaveOutputs(KorvanTransferFcnInstance& inst) {
  std::vector<REAL> outputs;
  for (int k = 0; k < 3000; ++k) {
    // The wave starts with 1 and completes three periods. State carries over from each half to the
    // next, so the run shows the start from rest as well as later steps in both directions.
    inst.In = (k / 500) % 2 == 0 ? 1.0F : -0.5F;
    Call(inst);
    outputs.push_back(inst.Out);
  }
  return outputs;
}

// The difference is taken in double so that it is not rounded to REAL again. The list must not be
// empty, because both iterators are dereferenced without a test; the callers pass 3000 outputs.
double Range(const std::vector<REAL>& outputs) {
  const auto [low, high] = std::minmax_element(outputs.begin(), outputs.end());
  return static_cast<double>(*high) - static_cast<double>(*low);
}

// The length of expected decides how many values are compared, so outputs must be at least as
// long. The subtraction is done in double, which keeps differences far below the REAL rounding of
// the values themselves.
double WorstDeviation(const std::vector<REAL>& expected, const std::vector<REAL>& outputs) {
  double worst = 0.0;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    worst = std::fmax(worst, std::fabs(static_cast<double>(outputs[k]) - expected[k]));
  }
  return worst;
}

// One transfer function in several spellings: whatever the units and the leading factor, the
// same order and the same filter to REAL rounding. The first spelling is the reference.
struct Spellings {
  const char* filter;
  UDINT cycleTime;
  int order;
  std::vector<std::pair<const char*, Coefficients>> spellings;
};

TEST(TransferFcn, EverySpellingRunsTheSameFilter) {
  // All spellings follow from the factored form. For 1 / (1 + 0.02 s)^5 the time constants are 5 *
  // 0.02 = 0.1, 10 * 0.02^2 = 0.004 and so on down to 0.02^5 = 3.2e-9. Dividing by that last one
  // gives the monic form with 50^5 = 3.125e8, and the pole form is the monic one divided by 32.
  // The coefficients of one filter thus spread over many decades while its behaviour stays the
  // same.
  const std::vector<Spellings> filters = {
      {"1 / (1 + 0.02 s)^5",
       1000,
       5,
       {{"monic", {{3.125e8F}, {3.125e8F, 3.125e7F, 1.25e6F, 25000, 250, 1}, kContinuous}},
        {"time constants", {{1}, {1, 0.1F, 0.004F, 8e-5F, 8e-7F, 3.2e-9F}, kContinuous}},
        {"poles with a leading factor",
         {{9765625}, {9765625, 976562.5F, 39062.5F, 781.25F, 7.8125F, 0.03125F}, kContinuous}},
        {"time constants times 1e-6",
         {{1e-6F}, {1e-6F, 1e-7F, 4e-9F, 8e-11F, 8e-13F, 3.2e-15F}, kContinuous}},
        {"time constants times 1e+6",
         {{1e6F}, {1e6F, 1e5F, 4000, 80, 0.8F, 3.2e-3F}, kContinuous}}}},
      {"1 / (1 + 1000 s)^3",
       1000000,
       3,
       {{"time constants", {{1}, {1, 3000, 3e6F, 1e9F}, kContinuous}},
        {"monic", {{1e-9F}, {1e-9F, 3e-6F, 3e-3F, 1}, kContinuous}},
        {"monic times 1e+6", {{1e-3F}, {1e-3F, 3, 3000, 1e6F}, kContinuous}}}},
      {"0.1 z / (z^2 - 1.2 z + 0.5)",
       1000,
       2,
       {{"as given", {{0, 0.1F}, {0.5F, -1.2F, 1}, kDiscrete}},
        {"times 1e-6", {{0, 1e-7F}, {5e-7F, -1.2e-6F, 1e-6F}, kDiscrete}},
        {"times 1e+6", {{0, 1e5F}, {5e5F, -1.2e6F, 1e6F}, kDiscrete}}}},
  };
  for (const Spellings& filter : filters) {
    CycleTime cycle(filter.cycleTime);
    std::vector<std::vector<REAL>> runs;
    for (const auto& [name, set] : filter.spellings) {
      KorvanTransferFcnInstance inst = Enabled(set);
      runs.push_back(SquareWaveOutputs(inst));
      EXPECT_EQ(inst.StatusCode, 0) << filter.filter << ", " << name;
      EXPECT_EQ(inst.Order, filter.order) << filter.filter << ", " << name;
    }
    // A reference that never moved would have a range of 0 and would prove nothing about the
    // filter, so this stops the test first. The lag of order five swings between 1 and -0.5, which
    // makes the tolerance below about 1.5e-6.
    ASSERT_GT(Range(runs[0]), 0.0) << filter.filter;
    for (std::size_t i = 1; i < runs.size(); ++i) {
      EXPECT_LE(WorstDeviation(runs[0], runs[i]), 1e-6 * Range(runs[0]))
          << filter.filter << ", " << filter.spellings[i].first;
    }
  }
}

Coefficients Scaled(const Coefficients& set, int power) {
  Coefficients scaled = set;
  // The same factor goes to both polynomials, so it cancels in the transfer function. The product
  // is formed in double and rounded once to REAL. With the filters used here the results stay
  // within normal REAL numbers: the smallest is 3.2e-9 * 1e-12 = 3.2e-21, the largest 100 * 1e30 =
  // 1e32.
  const double factor = std::pow(10.0, power);
  for (int i = 0; i < 6; ++i) {
    scaled.num[i] = static_cast<REAL>(static_cast<double>(set.num[i]) * factor);
    scaled.den[i] = static_cast<REAL>(static_cast<double>(set.den[i]) * factor);
  }
  return scaled;
}

// Both polynomials multiplied by 10^k, from 1e-12 to 1e+30: the same decision (status, order,
// static gain) and the same filter to within 1e-6 of its outputs' range, refused sets included.
TEST(TransferFcn, ScaledPolynomialsRunTheSameFilter) {
  struct Filter {
    const char* name;
    Coefficients set;
    UDINT cycleTime;
  };
  const Filter filters[] = {
      {"(1 + 2 s)^2 / (1 + 10 s)^2 at 1 ms", {{1, 4, 4}, {1, 20, 100}, kContinuous}, 1000},
      {"(1 + 2 s)^2 / (1 + 10 s)^2 at 0.1 ms", {{1, 4, 4}, {1, 20, 100}, kContinuous}, 100},
      {"(1 + s + s^2) / (1 + 10 s + 100 s^2)", {{1, 1, 1}, {1, 10, 100}, kContinuous}, 100},
      {"(1 + 4 s + 2 s^2) / (4 s (1 + 0.05 s))", {{1, 4, 2}, {0, 4, 0.2F}, kContinuous}, 1000},
      {"1 / (1 + s)", {{1}, {1, 1}, kContinuous}, kTenMs},
      {"1 / (1 + 0.02 s)^5", {{1}, {1, 0.1F, 0.004F, 8e-5F, 8e-7F, 3.2e-9F}, kContinuous}, 1000},
      {"s / (1 + s), no static gain", {{0, 1}, {1, 1}, kContinuous}, kTenMs},
      {"0.1 z / (z^2 - 1.2 z + 0.5)", {{0, 0.1F}, {0.5F, -1.2F, 1}, kDiscrete}, 1000},
      {"s / s, refused", {{0, 1}, {0, 1}, kContinuous}, kTenMs},
      {"1 / (s - 20) at 0.1 s, refused", {{1}, {-20, 1}, kContinuous}, 100000},
  };
  for (const Filter& filter : filters) {
    CycleTime cycle(filter.cycleTime);
    // The unscaled set provides the expected decision as well as the outputs, so no status or
    // order is written down per filter. A refused filter is compared in the same way as one that
    // runs.
    KorvanTransferFcnInstance reference = Enabled(filter.set);
    const std::vector<REAL> expected = SquareWaveOutputs(reference);
    for (int power = -12; power <= 30; ++power) {
      KorvanTransferFcnInstance scaled = Enabled(Scaled(filter.set, power));
      const std::vector<REAL> outputs = SquareWaveOutputs(scaled);
      EXPECT_EQ(scaled.StatusCode, reference.StatusCode) << filter.name << ", 1e" << power;
      EXPECT_EQ(scaled.Order, reference.Order) << filter.name << ", 1e" << power;
      EXPECT_EQ(scaled.GainInverseValid, reference.GainInverseValid)
          << filter.name << ", 1e" << power;
      // The tolerance follows the reference's own range. If the outputs of a refused set stay
      // constant, that range is 0 and the scaled copy has to match exactly.
      EXPECT_LE(WorstDeviation(expected, outputs), 1e-6 * Range(expected))
          << filter.name << ", 1e" << power;
    }
  }
}

// The order follows the size of each power of s at the cycle's frequency scale 2/T, not the
// size of the coefficient alone.
struct OrderRow {
  const char* name;
  Coefficients set;
  UDINT cycleTime;
  int order;
};

class TransferFcnOrder : public testing::TestWithParam<OrderRow> {};

// One call is enough, because the order is decided when the set is taken over on the enable edge
// and does not depend on the input.
TEST_P(TransferFcnOrder, CountsEachTermAgainstTheLargest) {
  const OrderRow& row = GetParam();
  CycleTime cycle(row.cycleTime);
  KorvanTransferFcnInstance inst = Enabled(row.set);
  Call(inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.Order, row.order);
}

// A coefficient can look negligible and still give the largest term. In TimeConstantsOfTwentyMs
// the last one is 3.2e-9, but at 2000 1/s its term is (0.02 * 2000)^5 = 40^5, about 1e8, against 1
// for the constant, so the order is 5. For discrete sets the scale is 1 and the coefficients
// compare directly: 0.1 beside 1e6 is 1e-7 and is dropped, 1e-12 beside 1e-6 is 1e-6 and counts.
INSTANTIATE_TEST_SUITE_P(
    Sets, TransferFcnOrder,
    testing::Values(
        // 1e-9 s^3 is 2e-7 of s^2 at 2/T = 200 /s, but 2e-6 of it at 2000 /s.
        OrderRow{"TinyCubeAtTenMs", {{1}, {1, 2, 1, 1e-9F}, kContinuous}, kTenMs, 2},
        OrderRow{"TinyCubeAtOneMs", {{1}, {1, 2, 1, 1e-9F}, kContinuous}, 1000, 3},
        OrderRow{"TinyCubeScaledUp", {{1e6F}, {1e6F, 2e6F, 1e6F, 1e-3F}, kContinuous}, kTenMs, 2},
        OrderRow{"SmallCubeScaledDown",
                 {{1e-6F}, {1e-6F, 2e-6F, 1e-6F, 0x1p-23F * 1e-6F}, kContinuous},
                 kTenMs,
                 3},
        OrderRow{"TimeConstantsOfTwentyMs",
                 {{1}, {1, 0.1F, 0.004F, 8e-5F, 8e-7F, 3.2e-9F}, kContinuous},
                 1000,
                 5},
        OrderRow{"DiscreteScaledUp", {{1e6F}, {-0.5e6F, 1e6F, 0.1F}, kDiscrete}, kTenMs, 1},
        OrderRow{"DiscreteScaledDown", {{1e-6F}, {-0.5e-6F, 1e-6F, 1e-12F}, kDiscrete}, kTenMs, 2}),
    CaseName());

TEST(TransferFcn, OutputBelowTheRealEpsilonIsExactlyZero) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {-0.5F, 1}, kDiscrete});
  // Four ones give 0, 1, 1.5 and 1.75 and leave 1.875 for the next output. With the input at 0 it
  // halves in every call, and after 24 halvings it is about 1.12e-7, below 2^-23, about 1.19e-7.
  // From there the output must read exactly 0.
  Outputs(inst, {1, 1, 1, 1});
  bool restedWithState = false;
  inst.In = 0.0F;
  for (int k = 0; k < 40; ++k) {
    Call(inst);
    ASSERT_TRUE(inst.Out == 0.0F || std::fabs(inst.Out) >= 0x1p-23F) << k;
    // The cut applies to the output alone. The state goes on halving in LREAL and is still
    // non-zero at the end of the loop, so the filter's memory is not altered by what is shown.
    restedWithState = restedWithState || (inst.Out == 0.0F && inst.State[0] != 0.0);
  }
  EXPECT_TRUE(restedWithState);
}

// An unstable filter leaves the REAL range: from its first infinite output on, the warning
// 0x80F0043C shows in every call, also once the state stops at the largest LREAL.
TEST(TransferFcn, OutputBeyondTheRealRangeIsWarned) {
  struct Row {
    const char* name;
    Coefficients set;
    UDINT cycleTime;
    int firstInfinite;  // the call
  };
  // The call numbers can be worked out. 1 / (z - 2) gives 2^(n-1) - 1 in call n, which at n = 129
  // rounds to 2^128, the first value beyond REAL. At 0.1 s the other filter has its pole in z near
  // 40.02 / -0.02 = -2001 and starts near -50, so its size passes 3.4e38 in call 13, with
  // alternating signs.
  for (const Row& row :
       {Row{"1 / (s - 20.02) at 0.1 s", {{1}, {-20.02F, 1}, kContinuous}, 100000, 13},
        Row{"1 / (z - 2)", {{1}, {-2, 1}, kDiscrete}, kTenMs, 129}}) {
    CycleTime cycle(row.cycleTime);
    KorvanTransferFcnInstance inst = Enabled(row.set);
    inst.In = 1.0F;
    // The doubling filter reaches 2^1024, the end of the LREAL range, at about call 1025. Running
    // to 1100 therefore includes calls in which the state can grow no further, and output and
    // warning must stay as they were.
    for (int k = 1; k <= 1100; ++k) {
      Call(inst);
      const bool infinite = std::isinf(inst.Out);
      ASSERT_EQ(infinite, k >= row.firstInfinite) << row.name << ", call " << k;
      ASSERT_EQ(inst.StatusCode, infinite ? Code(0x80F0043C) : 0) << row.name << ", call " << k;
      ASSERT_TRUE(inst.Active);
    }
  }
}

// A large gain on a large input: the warning lasts while the output is beyond the range, then
// the status of the take-over returns.
TEST(TransferFcn, OutputBackInRangeEndsTheWarning) {
  CycleTime cycle(kTenMs);
  for (const auto& [set, accepted] :
       {std::pair{Coefficients{{1e30F}, {1, 0.1F}, kContinuous}, 0},
        std::pair{Coefficients{{0, 1e30F}, {1, 1}, kContinuous}, Code(0x80F00435)}}) {
    KorvanTransferFcnInstance inst = Enabled(set);
    int beyond = 0;
    for (int k = 0; k < 1000; ++k) {
      // The product 1e30 * 1e10 is 1e40, well beyond the REAL maximum of about 3.4e38, so the
      // output is infinite from the first call. The state is LREAL and stays finite, which is why
      // the output can come back into range once the input is 0.
      inst.In = k < 20 ? 1e10F : 0.0F;
      Call(inst);
      beyond += std::isinf(inst.Out) ? 1 : 0;
      ASSERT_EQ(inst.StatusCode, std::isinf(inst.Out) ? Code(0x80F0043C) : accepted)
          << accepted << ", call " << k;
    }
    // More than 20 infinite outputs means that the warning outlasted the large input: it follows
    // the output and not the input. For the lag the state shrinks by about 0.905 per call and
    // needs some 30 calls to fall from nearly 1e40 below the limit.
    EXPECT_GT(beyond, 20) << accepted;
    EXPECT_EQ(inst.StatusCode, accepted) << accepted;
  }
}

TEST(TransferFcn, UpdateKeepsTheState) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {-0.5F, 1}, kDiscrete});
  Outputs(inst, {1, 1, 1});
  // Three ones leave 1.75 here, the next output of the old filter. The new set (z + 2) / (z -
  // 0.25) has a feedthrough of 1, so the first output after the update must be 1.75 + 1 = 2.75. A
  // state cleared by the update would give 1 instead.
  const double state = inst.State[0];
  Set(inst, {{2, 1}, {-0.25F, 1}, kDiscrete});
  inst.Update = true;
  inst.In = 1.0F;
  Call(inst);
  EXPECT_EQ(inst.Out, static_cast<REAL>(state + 1.0));  // old state plus the new feedthrough 1
}

// Continuous systems of order 3 to 5 against PT1 and PT2 blocks in series. The time constants
// are powers of two so that both sides run the very same continuous system in REAL; what is
// left is rounding, and the REAL outputs between the blocks of the chain.
TEST(TransferFcn, HigherOrderMatchesLagsInSeries) {
  CycleTime cycle(kTenMs);
  struct Chain {
    int order;
    REAL den[6];
  };
  // (1 + 0.5 s)(1 + 0.25 s), then (1 + s)(1 + 2 s), then (1 + 0.125 s), multiplied out.
  for (const Chain& chain : {
           // The total gain of 1.5 is split as 2 * 0.75 over the chain. Order 3 leaves the second
           // block out, so the third takes over the factor 0.75; for order 5 the third has gain 1.
           // As an example, (1 + 0.75 s + 0.125 s^2)(1 + 0.125 s) gives 0.75 + 0.125 = 0.875 for
           // s.
           Chain{3, {1, 0.875F, 0.21875F, 0.015625F}},
           Chain{4, {1, 3.75F, 4.375F, 1.875F, 0.25F}},
           Chain{5, {1, 3.875F, 4.84375F, 2.421875F, 0.484375F, 0.03125F}},
       }) {
    KorvanTransferFcnInstance tf = Enabled({{1.5F}, {}, kContinuous});
    std::copy(std::begin(chain.den), std::end(chain.den), tf.Denominator);
    KorvanPT2Instance first{};
    KorvanPT2Instance second{};
    KorvanPT1Instance third{};
    SetParameters(first, 2.0F, 0.5F, 0.25F);
    SetParameters(second, 0.75F, 1.0F, 2.0F);
    SetParameters(third, chain.order == 3 ? 0.75F : 1.0F, 0.125F, 0.0F);
    first.Enable = second.Enable = third.Enable = true;
    double worst = 0.0;
    for (int k = 0; k < 2000; ++k) {
      // The sine has a period of about 628 calls, and the square part jumps by 2 every 300 calls.
      // Smooth and abrupt changes fall at shifting phases over the 2000 calls.
      const REAL in = static_cast<REAL>(std::sin(k * 0.01) + ((k / 300) % 2 == 0 ? 1.0 : -1.0));
      tf.In = first.In = in;
      Call(tf);
      Call(first);
      // Each block hands its output on within the same cycle, so the chain adds no delay against
      // the single transfer function. Order 3 uses the first and third block, order 4 the first
      // and second, and order 5 all three.
      REAL chainOut = first.Out;
      if (chain.order >= 4) {
        second.In = chainOut;
        Call(second);
        chainOut = second.Out;
      }
      if (chain.order != 4) {
        third.In = chainOut;
        Call(third);
        chainOut = third.Out;
      }
      worst = std::fmax(worst, std::fabs(tf.Out - chainOut));
    }
    EXPECT_EQ(tf.Order, chain.order);
    EXPECT_LE(worst, 1e-6) << "order " << chain.order;
  }
}

// A write that a consumer's lock held back publishes the set that runs, even when the inputs
// have changed meanwhile without an update.
TEST(TransferFcn, DeferredWritePublishesTheSetTakenOver) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{2}, {1, 0.5F}, kContinuous});
  Call(inst);
  // A take-over whose write the consumer's lock overtook, as between the check and the end of
  // the cyclic step when the consumer runs in another task.
  inst.SystemReferenceRecord.Lock = 1;
  // In a single task the situation cannot arise by itself, so the lock and the pending mark are
  // set by hand. The call before them is needed so that a set has been taken over and there is
  // something to publish.
  inst.RecordWritePending = true;
  // Update stays FALSE, so these nines are inputs only. If the delayed write copied the inputs in
  // place of the coefficients taken over, the record would show them at the end of the test.
  Set(inst, {{9, 9}, {9, 9, 9}, kDiscrete});
  Call(inst);
  // While the lock is held the write may not be dropped: the mark stays set across calls, and the
  // first call that finds the lock free does the write and clears it.
  EXPECT_TRUE(inst.RecordWritePending);
  inst.SystemReferenceRecord.Lock = 0;
  Call(inst);
  EXPECT_FALSE(inst.RecordWritePending);
  ExpectRecordHolds(inst.SystemReferenceRecord, {2, 0, 0, 0, 0, 0}, {1, 0.5F, 0, 0, 0, 0}, 0.0F);
}

TEST(TransferFcn, ResetLeavesTheCoefficientsTakenOver) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{2, 1}, {1, 0.5F, 0.25F}, kContinuous});
  inst.OutPreset = 1.0F;
  // The preset input is left TRUE through the disable, so PresetOutOld can only read FALSE
  // afterwards if the reset cleared it. Together with the inputs 1, 2, 3 it also leaves values in
  // the state for the reset to remove.
  inst.PresetOut = true;
  Outputs(inst, {1, 2, 3});
  // The record may only be written while its lock is free. Releasing it here makes sure that the
  // disable call can clear the record at once, which the checks on Valid, EndTag and Numerator
  // depend on.
  inst.SystemReferenceRecord.Lock = 0;
  inst.Enable = false;
  Call(inst);
  // The coefficients taken over survive the disable as entered, not normalised. Everything derived
  // from them, such as the order, the inverse gain and the normalised numerator, goes back to 0,
  // so they may be read afterwards but do not show that a valid set is running.
  EXPECT_EQ(inst.NumeratorUsed[0], 2.0);
  EXPECT_EQ(inst.NumeratorUsed[1], 1.0);
  EXPECT_EQ(inst.DenominatorUsed[2], 0.25);
  EXPECT_EQ(inst.Order, 0);
  EXPECT_EQ(inst.GainInverse, 0.0);
  EXPECT_FALSE(inst.GainInverseValid);
  EXPECT_FALSE(inst.ParametersValid);
  EXPECT_FALSE(inst.PresetOutOld);
  EXPECT_EQ(inst.CycleTime, 0.0F);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(inst.State[i], 0.0);
    EXPECT_EQ(inst.NormNumerator[i], 0.0);
  }
  EXPECT_FALSE(inst.SystemReferenceRecord.Valid);
  EXPECT_EQ(inst.SystemReferenceRecord.EndTag, 0);
  EXPECT_EQ(inst.SystemReferenceRecord.Numerator[0], 0.0F);
  EXPECT_EQ(inst.SystemReference, 0U);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_FALSE(inst.Busy);
}

// Non-finite coefficients that pass the checks, and non-finite signals, may give non-finite
// outputs but never a fault; a disable clears whatever they left.
TEST(TransferFcn, NonFiniteInputsNeitherTrapNorSurviveADisable) {
  CycleTime cycle(kTenMs);
  const REAL big = std::numeric_limits<REAL>::max();
  // NaN and the infinities are refused as coefficients, while the largest REAL is finite and gets
  // past that check. It then drives the arithmetic itself out of range, so the four values cover
  // the refusing path and the computing path.
  for (REAL bad : {kNaN, kInf, -kInf, big}) {
    for (DINT type : {kContinuous, kDiscrete}) {
      KorvanTransferFcnInstance inst = Enabled({{bad, bad, bad}, {1, bad, bad, bad}, type});
      inst.OutPreset = bad;
      for (REAL in : {bad, 1.0F, -bad}) {
        inst.In = in;
        // Flipping before every call gives TRUE, FALSE, TRUE and thus two preset edges with a bad
        // OutPreset, one on the first call and one on the last.
        inst.PresetOut = !inst.PresetOut;
        Call(inst);
      }
      Set(inst, {{1, 0, 0, 0, 0, bad}, {bad, 1, 0, 0, 0, bad}, type});
      UpdateTo(inst);
      // This is the most negative DINT. It follows an update with bad coefficients, so two update
      // requests in a row meet unusable inputs before the block is disabled.
      inst.SystemType = static_cast<DINT>(0x80000000U);
      UpdateTo(inst);
      inst.Enable = false;
      Call(inst);
      Set(inst, {{1}, {-0.5F, 1}, kDiscrete});
      // OutPreset still holds the bad value, so PresetOut has to be FALSE before the restart, or
      // the enable would bring that value back in. The outputs 0, 1, 1.5 are those of a new
      // instance, and anything left in the state would alter them.
      inst.PresetOut = false;
      inst.Enable = true;
      EXPECT_EQ(Outputs(inst, {1, 1, 1}), (std::vector<REAL>{0, 1, 1.5F})) << bad << " " << type;
    }
  }
}

TEST(TransferFcn, SteadyCallsAllocateNothing) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1, 2, 3}, {1, 3, 3, 1, 0.5F, 0.1F}, kContinuous});
  // The take-over of the set belongs to this call and is kept outside the count. The counter is
  // created afterwards, so its zeros speak for the cyclic steps alone, here at order 5 with the
  // longest state.
  Call(inst);
  AllocationCounter counter;
  for (REAL in : kSignal) {
    inst.In = in;
    Call(inst);
  }
  EXPECT_EQ(counter.HeapAllocations(), 0U);
  EXPECT_EQ(counter.MemoryRequests(), 0U);
}

}  // namespace
}  // namespace korvan::test
