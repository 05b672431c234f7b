// The transfer-function block: order detection relative to the polynomial at the cycle's scale,
// the continuous and discrete paths, presets and the 0x80F00435 rules, refused sets (roots at
// s = 2/T, non-finite coefficients), one filter in several spellings, ordinary sets held bit for
// bit, the published model and the resets.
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

// The cycle in microseconds: the tests here divide such values by 1e6 to get seconds.
constexpr UDINT kTenMs = 10000;
// The same cycle in seconds, rounded to REAL first and then widened, so expected values computed
// in double start from the cycle in REAL precision and not from the double 0.01.
constexpr double kDt = 0.01F;
constexpr DINT kContinuous = 0;
constexpr DINT kDiscrete = 1;

// Coefficients stand in ascending powers: den {1, 0.1F} is 1 + 0.1 s for a continuous set, and
// {-0.5F, 1} is z - 0.5 for a discrete one. Entries left out of an initializer are zero, so a
// short list is a complete set of six.
struct Coefficients {
  REAL num[6];
  REAL den[6];
  DINT type;
};

// Writes the inputs of the block and leaves Update alone. On a running instance the new values
// therefore wait until an update takes them over, which the test of the deferred write relies on.
void Set(KorvanTransferFcnInstance& inst, const Coefficients& set) {
  std::copy(std::begin(set.num), std::end(set.num), inst.Numerator);
  std::copy(std::begin(set.den), std::end(set.den), inst.Denominator);
  inst.SystemType = set.type;
}

// The instance starts zeroed and has not been called yet. The caller's first Call sees the rising
// Enable, checks the set and already delivers the first output.
KorvanTransferFcnInstance Enabled(const Coefficients& set) {
  KorvanTransferFcnInstance inst{};
  Set(inst, set);
  inst.Enable = true;
  return inst;
}

// Makes one call per input on the caller's instance, so the state carries over from one use to the
// next and the last input stays in In.
std::vector<REAL> Outputs(KorvanTransferFcnInstance& inst, const std::vector<REAL>& inputs) {
  std::vector<REAL> outputs;
  for (REAL in : inputs) {
    inst.In = in;
    Call(inst);
    outputs.push_back(inst.Out);
  }
  return outputs;
}

// Holds, jumps in both directions, a stretch of zeros and a final constant stretch, so a
// comparison covers transients as well as settling.
const std::vector<REAL> kSignal = {1.0F, 1.0F, 1.0F, -2.0F, -2.0F, 0.5F, 0.5F, 0.5F, 3.0F, 0.0F,
                                   0.0F, 0.0F, 1.0F, 1.0F,  1.0F,  1.0F, 1.0F, 1.0F, 1.0F, 1.0F};

// With order 0 the output depends on the present input alone, and 3 * in is exact in REAL for all
// three inputs (3, -7.5, 0.375), so the comparison needs no tolerance.
TEST(TransferFcn, OrderZeroIsAGainWithoutState) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{3}, {1}, kContinuous});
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
  // Substituting s = (2/T)(z-1)/(z+1) into 2 / (1 + 0.1 s) gives a feedthrough of 2T / (T + 0.2).
  // With T = 0.01 the first output for a unit step is 0.02 / 0.21, about 0.0952.
  EXPECT_FLOAT_EQ(inst.Out, static_cast<REAL>(2.0 * kDt / (kDt + 0.2)));
  Call(pt1);
  // Bitwise equality, not closeness: both blocks have to do the same arithmetic. A change to the
  // rounding in one of them alone shows up here.
  EXPECT_EQ(inst.Out, pt1.Out);
  for (REAL in : kSignal) {
    inst.In = pt1.In = in;
    Call(inst);
    Call(pt1);
    EXPECT_EQ(inst.Out, pt1.Out);
  }
  // The record holds the coefficients as they were given, not the discretised ones. The last value
  // expected is 0 for a continuous set, while the discrete test below expects 0.01, its cycle in
  // seconds.
  ExpectRecordHolds(inst.SystemReferenceRecord, {2, 0, 0, 0, 0, 0}, {1, 0.1F, 0, 0, 0, 0}, 0.0F);
}

// y(k) = 0.5 y(k-1) + u(k-1): static gain 2.
TEST(TransferFcn, DiscreteSystemAndItsPreset) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {-0.5F, 1}, kDiscrete});
  // The input acts one cycle late, so the first output is 0. After that 0.5 * 0 + 1 = 1, 0.5 * 1 +
  // 1 = 1.5, then 1.75 and 1.875, all exact in REAL.
  EXPECT_EQ(Outputs(inst, {1, 1, 1, 1, 1}), (std::vector<REAL>{0, 1, 1.5F, 1.75F, 1.875F}));
  ExpectRecordHolds(inst.SystemReferenceRecord, {1, 0, 0, 0, 0, 0}, {-0.5F, 1, 0, 0, 0, 0}, 0.01F);
  // The static gain comes from z = 1: the denominator gives -0.5 + 1 = 0.5 and the numerator 1, so
  // the inverse gain is 0.5 / 1.
  EXPECT_EQ(inst.GainInverse, 0.5);
  inst.OutPreset = 4.0F;
  inst.PresetOut = true;
  // The preset puts the state where a constant input of OutPreset * GainInverse = 4 * 0.5 = 2
  // would have settled it. In is exactly 2 here, so the output rests at 4; with another input it
  // would move away again in the following calls.
  EXPECT_EQ(Outputs(inst, {2, 2, 2, 2}), (std::vector<REAL>{4, 4, 4, 4}));
}

TEST(TransferFcn, NegligibleTrailingDenominatorLowersTheOrder) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance small = Enabled({{1}, {1, 2, 1, 1e-9F}, kContinuous});
  KorvanTransferFcnInstance plain = Enabled({{1}, {1, 2, 1}, kContinuous});
  // Exact equality shows that the dropped s^3 term takes no part in the calculation at all, rather
  // than having a small effect.
  EXPECT_EQ(Outputs(small, kSignal), Outputs(plain, kSignal));
  EXPECT_EQ(small.Order, 2);
  // Just at 2^-23 the coefficient counts.
  KorvanTransferFcnInstance counted = Enabled({{1}, {1, 2, 1, 0x1p-23F}, kContinuous});
  Call(counted);
  EXPECT_EQ(counted.Order, 3);
}

// The denominator ends at s^2, so the filter has order 2 and runs with the numerator coefficients
// up to s^2. The 7 at s^4 has no influence on Out, yet the record must show it because it
// publishes the set as entered.
TEST(TransferFcn, NumeratorAboveTheOrderIsPublishedButNotRun) {
  CycleTime cycle(kTenMs);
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
  inst.In = 1.0F;
  Call(inst);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00435));
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  // The feedthrough at T = 0.01 is 200 / 201, so a step shows at the output at once even though
  // its steady value is 0.
  EXPECT_NE(inst.Out, 0.0F);
  inst.In = 2.0F;
  Call(inst);

  // No constant input can hold a non-zero output of this system, so the preset to 3 falls back to
  // a reset and the warning stays.
  inst.OutPreset = 3.0F;
  inst.PresetOut = true;
  Call(inst);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00435));
  Call(inst);
  // A state of plain zeros would give about 2 * 200 / 201 = 1.99 in this call. The output stays 0
  // because the reset has prepared the state for In = 2.
  EXPECT_EQ(inst.Out, 0.0F);  // the reset state is the steady state of the held input

  // PresetOut has to be seen FALSE in one call before it can give another rising edge. Presetting
  // to 0 is something this system can do, so the warning goes.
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
  // Update is raised by hand so that PresetOut falls in the same call. The next call then has a
  // rising preset edge while the warning of the refused update is still shown.
  inst.Update = true;
  inst.PresetOut = false;
  Call(inst);
  ASSERT_EQ(inst.StatusCode, Code(0x80F00430));
  inst.PresetOut = true;
  Call(inst);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00430));
  // Keeping the other code affects the status alone: the preset itself was carried out and has
  // reset the output.
  EXPECT_EQ(inst.Out, 0.0F);
}

// One set that must be refused, with the two codes for the same cause: the error when no valid set
// is running, the warning when an earlier one goes on.
struct RefusedRow {
  const char* name;
  Coefficients set;
  // In microseconds. For a continuous set it is part of the cause, because it fixes 2/T, against
  // which the coefficients are weighed and the roots are judged.
  UDINT cycleTime;
  DINT error;
  DINT warning;
};

class TransferFcnRefused : public testing::TestWithParam<RefusedRow> {};

// Runs the two phases on one instance, without a disable in between, so it also shows that an
// update with a valid set brings a block out of the error state.
TEST_P(TransferFcnRefused, ErrorBeforeAValidSetAndWarningWhileOneRuns) {
  const RefusedRow& row = GetParam();
  CycleTime cycle(row.cycleTime);
  KorvanTransferFcnInstance inst = Enabled(row.set);
  inst.In = 1.0F;
  Call(inst);
  EXPECT_EQ(inst.StatusCode, row.error);
  EXPECT_FALSE(inst.Active);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.ParametersValid);
  // No reference is handed out while no valid set runs.
  EXPECT_EQ(inst.SystemReference, 0U);

  // A valid discrete set, then the refused one on an update: the old set goes on.
  Set(inst, {{1}, {-0.5F, 1}, kDiscrete});
  // Enable has been TRUE since the refused attempt, so the valid set is taken over by the update
  // and not by a new enable.
  UpdateTo(inst);
  ASSERT_EQ(inst.StatusCode, 0);
  Set(inst, row.set);
  UpdateTo(inst);
  EXPECT_EQ(inst.StatusCode, row.warning);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_EQ(inst.SystemTypeUsed, kDiscrete);
  // The value of the old set must still be in use. Rows whose refused denominator itself starts
  // with -0.5 rest on the other checks.
  EXPECT_EQ(inst.DenominatorUsed[0], -0.5);
  Call(inst);
  EXPECT_TRUE(std::isfinite(inst.Out));
  // The old system has no feedthrough, so a non-zero output comes from inputs of earlier calls:
  // the state was carried through the refused update.
  EXPECT_NE(inst.Out, 0.0F);
}

constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr UDINT kPowerOfTwoCycle = 15625;  // 2^-6 s: the s = 2/T root is exact in REAL

// Each root row makes the denominator vanish at s = 2/T, which is the leading coefficient after
// the bilinear substitution, and the filter would have to divide by it. At 10 ms, 2/T is 200: 1 -
// 0.005 * 200 = 0, and -1000 - 395 * 200 - 198 * 200^2 + 200^3 = 0. At 15625 us it is 128: 1 + 127
// - 128 = 0. In DenominatorNegligible the largest coefficient, 1.1e-7, is still below 2^-23 of the
// numerator's 1. NegligibleConstantCoefficientsAgainstTwoOverT weighs 1e-4 against 1 * 2000, a
// ratio of 5e-8.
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
        RefusedRow{"NegligibleConstantCoefficients",
                   {{1e-8F, 1}, {-1e-8F, 1}, kDiscrete},
                   kTenMs,
                   Code(0xC0F00434),
                   Code(0x80F00434)},
        RefusedRow{"DenominatorNegligible",
                   {{1}, {1e-8F, -1e-8F, 0, 1.1e-7F, -1.1e-7F, 0x1p-24F}, kDiscrete},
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
        // Scaled up, the constant coefficients are as negligible against the rest as before.
        RefusedRow{"NegligibleConstantCoefficientsScaledUp",
                   {{0.01F, 1e6F}, {-0.01F, 1e6F}, kDiscrete},
                   kTenMs,
                   Code(0xC0F00434),
                   Code(0x80F00434)},
        RefusedRow{"NegligibleConstantCoefficientsAgainstTwoOverT",
                   {{1e-4F, 1}, {0, 1, 1}, kContinuous},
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
    // The cycle is rounded to REAL seconds before the division, and the division is done in
    // double. The root tested thus belongs to the cycle as REAL holds it, for example not exactly
    // to 0.01.
    const double twoOverT = 2.0 / static_cast<double>(static_cast<REAL>(cycleTime) / 1e6F);
    const REAL root = static_cast<REAL>(twoOverT);
    // Covers the REAL nearest to 2/T and two neighbours on either side. Negative steps move
    // towards 0, positive ones towards infinity, and 0 leaves the root as it is.
    for (int steps = -2; steps <= 2; ++steps) {
      REAL shifted = root;
      for (int i = 0; i < std::abs(steps); ++i) {
        shifted = std::nextafter(shifted, steps > 0 ? kInf : 0.0F);
      }
      // The denominator is s - shifted, so the root lies exactly at the shifted REAL value.
      KorvanTransferFcnInstance inst = Enabled({{1}, {-shifted, 1}, kContinuous});
      Call(inst);
      EXPECT_EQ(inst.StatusCode, Code(0xC0F00433)) << cycleTime << " " << steps;
      EXPECT_FALSE(inst.Active);
    }
    // A relative distance of 1e-4 is some 840 to 1680 REAL steps, far outside the neighbourhood
    // refused above. Both sides are tried, because the leading discrete coefficient changes its
    // sign between them.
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
  // These are the coefficients of RootAtTwoOverTOrderOne. Taken in z no substitution happens, and
  // the leading coefficient -0.005 is an ordinary divisor.
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {1, -0.005F}, kDiscrete});
  Call(inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.ParametersValid);
}

// Transfer functions of ordinary size that the block has always accepted, each run through one
// fixed input sequence with a preset half-way; the outputs at a few cycles were recorded from
// the block before the order and the negligibility decisions became relative, and must stay
// bit for bit.
struct UnchangedRow {
  const char* name;
  Coefficients set;
  UDINT cycleTime;
  // Entry i belongs to cycle kSampledCycles[i]. Hexadecimal literals give the REAL values exactly,
  // without a decimal conversion that could round.
  REAL outputs[8];
};

// Must stay in ascending order and below the 400 cycles of the run, since SampledOutputs walks
// through it once. Cycle 200 is the call with the preset edge, and 399 is the last call.
constexpr int kSampledCycles[8] = {0, 1, 2, 5, 20, 100, 200, 399};

// Produces the eight samples for one row. The recorded values depend on the input formula, the
// preset value and its cycle, so changing one of these makes the table meaningless.
std::vector<REAL> SampledOutputs(const UnchangedRow& row) {
  CycleTime cycle(row.cycleTime);
  KorvanTransferFcnInstance inst = Enabled(row.set);
  inst.OutPreset = 0.5F;
  std::vector<REAL> sampled;
  const int* next = std::begin(kSampledCycles);
  for (int k = 0; k < 400; ++k) {
    // A level of -1.5, 0 or 1.5 that changes every 37 cycles, plus a sawtooth from 0 to 1.5 over 7
    // cycles. At k = 0 this is -1.5; at k = 200 it is 1.5 + 4 * 0.25 = 2.5. All values are exact
    // in REAL.
    inst.In = static_cast<REAL>((k / 37) % 3 - 1) * 1.5F + static_cast<REAL>(k % 7) * 0.25F;
    // Stays TRUE to the end, but just its rising edge at k = 200 presets. From then on the filter
    // follows the input again, as the different values at cycle 399 show.
    inst.PresetOut = k >= 200;
    Call(inst);
    if (k == *next) {
      sampled.push_back(inst.Out);
      // After the sample at cycle 399 the pointer is one past the end. The loop finishes with that
      // same k, so it is not read there.
      ++next;
    }
  }
  return sampled;
}

// The samples at cycle 200 show how a preset acts. In Lag, 0.5 corresponds to a settled input of
// 0.25; the call then runs with the input 2.5, so the output is 0.5 + 0.0952 * (2.5 - 0.25) =
// 0.714. Gain has no state to preset and gives 3 * 2.5 = 7.5. The leading zeros of LagsInSeries
// are outputs too small to be passed on: its feedthrough is only about 1.5e-10.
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
                  0x1.ac123cp+4F, 0x1.7a8f5cp+1F, 0x1.2deb62p+3F}}

};

class TransferFcnUnchanged : public testing::TestWithParam<UnchangedRow> {};

TEST_P(TransferFcnUnchanged, RunsBitForBitAsBefore) {
  const UnchangedRow& row = GetParam();
  const std::vector<REAL> sampled = SampledOutputs(row);
  for (std::size_t i = 0; i < sampled.size(); ++i) {
    // No tolerance: a reordered sum or a different intermediate precision in the filter is enough
    // to fail a row. The message names the cycle, not the index.
    EXPECT_EQ(sampled[i], row.outputs[i]) << "cycle " << kSampledCycles[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, TransferFcnUnchanged, testing::ValuesIn(kUnchangedRows), CaseName());

// One transfer function in several spellings: whatever the units and the leading factor, the
// same order and the same filter to REAL rounding. The first spelling is the reference.
struct Spellings {
  const char* filter;
  UDINT cycleTime;
  int order;
  // A label for failure messages and the set itself. Entry 0 supplies both the reference outputs
  // and the range from which the tolerance is derived.
  std::vector<std::pair<const char*, Coefficients>> spellings;
};

TEST(TransferFcn, EverySpellingRunsTheSameFilter) {
  // The smallness of a coefficient says little by itself. In the time-constant form of the first
  // filter the last one is 0.02^5 = 3.2e-9, yet at 2/T = 2000 its term is 3.2e-9 * 2000^5, about
  // 1e8, the largest of all. Dropping it would turn the filter into one of order 4.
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
      std::vector<REAL> outputs;
      for (int k = 0; k < 3000; ++k) {
        // Switches every 500 cycles, which for the first filter is 0.5 s or 25 of its time
        // constants, so the runs compare settled stretches as well as transients.
        inst.In = (k / 500) % 2 == 0 ? 1.0F : -0.5F;
        Call(inst);
        outputs.push_back(inst.Out);
      }
      EXPECT_EQ(inst.StatusCode, 0) << filter.filter << ", " << name;
      EXPECT_EQ(inst.Order, filter.order) << filter.filter << ", " << name;
      runs.push_back(outputs);
    }
    const auto [low, high] = std::minmax_element(runs[0].begin(), runs[0].end());
    // The tolerance scales with the span of the reference outputs, because the filters differ in
    // how far they swing.
    const double range = static_cast<double>(*high) - static_cast<double>(*low);
    // A reference that never moved would make the comparison below say nothing about the filter's
    // dynamics.
    ASSERT_GT(range, 0.0) << filter.filter;
    for (std::size_t i = 1; i < runs.size(); ++i) {
      double worst = 0.0;
      for (std::size_t k = 0; k < runs[0].size(); ++k) {
        worst = std::fmax(worst, std::fabs(static_cast<double>(runs[i][k]) - runs[0][k]));
      }
      EXPECT_LE(worst, 1e-6 * range) << filter.filter << ", " << filter.spellings[i].first;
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

// A valid status is checked as well, since a set that was refused would say nothing about how the
// order is counted.
TEST_P(TransferFcnOrder, CountsEachTermAgainstTheLargest) {
  const OrderRow& row = GetParam();
  CycleTime cycle(row.cycleTime);
  KorvanTransferFcnInstance inst = Enabled(row.set);
  Call(inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.Order, row.order);
}

// The pairs differ in cycle or scale to show that the ratio decides. SmallCubeScaledDown has 2^-23
// * 200^3 = 0.95 against 200^2 = 40000, or 2.4e-5, and counts. For discrete sets the coefficients
// are compared directly: 0.1 against 1e6 is 1e-7 and is dropped, while 1e-12 against 1e-6 is 1e-6
// and is kept, however small it looks.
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
  // Charges the state to 1.875, so that with zero input the following outputs are 1.875, 0.9375
  // and so on, halved in every call.
  Outputs(inst, {1, 1, 1, 1});
  bool restedWithState = false;
  inst.In = 0.0F;
  // At k = 24 the value is 1.875 * 2^-24, the first one below 2^-23, so 40 calls reach well into
  // the range where the output is cut to 0.
  for (int k = 0; k < 40; ++k) {
    Call(inst);
    ASSERT_TRUE(inst.Out == 0.0F || std::fabs(inst.Out) >= 0x1p-23F) << k;
    // Looks for a call where Out is 0 while the state is not. The cut applies to the output alone;
    // the state goes on decaying undisturbed.
    restedWithState = restedWithState || (inst.Out == 0.0F && inst.State[0] != 0.0);
  }
  EXPECT_TRUE(restedWithState);
}

TEST(TransferFcn, UpdateKeepsTheState) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {-0.5F, 1}, kDiscrete});
  Outputs(inst, {1, 1, 1});
  // After three unit inputs the state is 1.75, the output the old system would give next.
  const double state = inst.State[0];
  Set(inst, {{2, 1}, {-0.25F, 1}, kDiscrete});
  inst.Update = true;
  inst.In = 1.0F;
  Call(inst);
  // The new set (2 + z) / (z - 0.25) has a feedthrough of 1, so the output is 1.75 + 1 = 2.75. Had
  // the update cleared the state, it would be 1.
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
           // Shows the order and the multiplied-out denominator of the chain. For order 3 the
           // factors are 0.5, 0.25 and 0.125 s: their sum is 0.875 and their product 0.015625.
           Chain{3, {1, 0.875F, 0.21875F, 0.015625F}},
           Chain{4, {1, 3.75F, 4.375F, 1.875F, 0.25F}},
           Chain{5, {1, 3.875F, 4.84375F, 2.421875F, 0.484375F, 0.03125F}},
       }) {
    KorvanTransferFcnInstance tf = Enabled({{1.5F}, {}, kContinuous});
    std::copy(std::begin(chain.den), std::end(chain.den), tf.Denominator);
    KorvanPT2Instance first{};
    KorvanPT2Instance second{};
    KorvanPT1Instance third{};
    // The gains along the chain must multiply to the numerator 1.5. The first block gives 2 and
    // the second 0.75. Order 3 leaves the second block out, so the third takes over the 0.75 there
    // and has gain 1 otherwise.
    SetParameters(first, 2.0F, 0.5F, 0.25F);
    SetParameters(second, 0.75F, 1.0F, 2.0F);
    SetParameters(third, chain.order == 3 ? 0.75F : 1.0F, 0.125F, 0.0F);
    first.Enable = second.Enable = third.Enable = true;
    double worst = 0.0;
    for (int k = 0; k < 2000; ++k) {
      // A slow sine with a square wave on top that flips every 300 cycles, so both smooth
      // stretches and jumps of 2 are compared.
      const REAL in = static_cast<REAL>(std::sin(k * 0.01) + ((k / 300) % 2 == 0 ? 1.0 : -1.0));
      tf.In = first.In = in;
      Call(tf);
      Call(first);
      REAL chainOut = first.Out;
      // Order 3 uses the first and third block, order 4 the first and second, order 5 all three.
      // Every block in use is called once per cycle, in chain order, so each gets the output its
      // predecessor made in the same cycle.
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
  inst.RecordWritePending = true;
  // No Update follows, so these nines must reach neither the running filter nor the record.
  Set(inst, {{9, 9}, {9, 9, 9}, kDiscrete});
  Call(inst);
  // The lock is still held during this call, so the write has to stay pending instead of being
  // dropped.
  EXPECT_TRUE(inst.RecordWritePending);
  inst.SystemReferenceRecord.Lock = 0;
  // With the lock gone, an ordinary cyclic call makes up for the write. It must take the values in
  // use, {2} and {1, 0.5}, and not read the inputs again.
  Call(inst);
  EXPECT_FALSE(inst.RecordWritePending);
  ExpectRecordHolds(inst.SystemReferenceRecord, {2, 0, 0, 0, 0, 0}, {1, 0.5F, 0, 0, 0, 0}, 0.0F);
}

TEST(TransferFcn, ResetLeavesTheCoefficientsTakenOver) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{2, 1}, {1, 0.5F, 0.25F}, kContinuous});
  inst.OutPreset = 1.0F;
  inst.PresetOut = true;
  Outputs(inst, {1, 2, 3});
  // A held lock would keep the block from writing the record, and the checks below expect the
  // disable to clear it.
  inst.SystemReferenceRecord.Lock = 0;
  inst.Enable = false;
  Call(inst);
  // The coefficients in use are the exception to the reset. They remain readable after the
  // disable, while ParametersValid says that they no longer count.
  EXPECT_EQ(inst.NumeratorUsed[0], 2.0);
  EXPECT_EQ(inst.NumeratorUsed[1], 1.0);
  EXPECT_EQ(inst.DenominatorUsed[2], 0.25);
  EXPECT_EQ(inst.Order, 0);
  EXPECT_EQ(inst.GainInverse, 0.0);
  EXPECT_FALSE(inst.GainInverseValid);
  EXPECT_FALSE(inst.ParametersValid);
  // PresetOut itself is still TRUE here. Forgetting the old value makes the next enable see a
  // rising edge and preset again.
  EXPECT_FALSE(inst.PresetOutOld);
  EXPECT_EQ(inst.CycleTime, 0.0F);
  // Five entries are enough for the highest order, 5.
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
  // The largest finite REAL is in the list because, unlike NaN and the infinities, it is not
  // caught by a test for finite values.
  const REAL big = std::numeric_limits<REAL>::max();
  for (REAL bad : {kNaN, kInf, -kInf, big}) {
    for (DINT type : {kContinuous, kDiscrete}) {
      KorvanTransferFcnInstance inst = Enabled({{bad, bad, bad}, {1, bad, bad, bad}, type});
      inst.OutPreset = bad;
      for (REAL in : {bad, 1.0F, -bad}) {
        inst.In = in;
        // Gives TRUE, FALSE, TRUE over the three calls, so the bad preset value is applied on two
        // rising edges, with different inputs.
        inst.PresetOut = !inst.PresetOut;
        Call(inst);
      }
      Set(inst, {{1, 0, 0, 0, 0, bad}, {bad, 1, 0, 0, 0, bad}, type});
      UpdateTo(inst);
      // The smallest DINT, far outside the two valid types, to show that an extreme selector is
      // handled like any other invalid one.
      inst.SystemType = static_cast<DINT>(0x80000000U);
      UpdateTo(inst);
      inst.Enable = false;
      Call(inst);
      Set(inst, {{1}, {-0.5F, 1}, kDiscrete});
      // Must be FALSE before the new enable, or the preset with the bad value would act on the
      // fresh run.
      inst.PresetOut = false;
      inst.Enable = true;
      // The same first outputs as a new instance gives. A NaN left in the state would carry on
      // from call to call and show up here.
      EXPECT_EQ(Outputs(inst, {1, 1, 1}), (std::vector<REAL>{0, 1, 1.5F})) << bad << " " << type;
    }
  }
}

TEST(TransferFcn, SteadyCallsAllocateNothing) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1, 2, 3}, {1, 3, 3, 1, 0.5F, 0.1F}, kContinuous});
  // The enable call with its checks and set-up comes before the counter exists, so only the cyclic
  // calls are counted.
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
