// The transfer-function block: order detection, the continuous and discrete paths, presets and
// the 0x80F00435 rules, refused sets, the published model and the resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/linear_blocks.hpp"
#include "tests/support/test_support.hpp"

namespace korvan::test {
namespace {

constexpr UDINT kTenMs = 10000;
constexpr double kDt = 0.01F;
constexpr DINT kContinuous = 0;
constexpr DINT kDiscrete = 1;

struct Coefficients {
  REAL num[6];
  REAL den[6];
  DINT type;
};

void Set(KorvanTransferFcnInstance& inst, const Coefficients& set) {
  std::copy(std::begin(set.num), std::end(set.num), inst.Numerator);
  std::copy(std::begin(set.den), std::end(set.den), inst.Denominator);
  inst.SystemType = set.type;
}

KorvanTransferFcnInstance Enabled(const Coefficients& set) {
  KorvanTransferFcnInstance inst{};
  Set(inst, set);
  inst.Enable = true;
  return inst;
}

std::vector<REAL> Outputs(KorvanTransferFcnInstance& inst, const std::vector<REAL>& inputs) {
  std::vector<REAL> outputs;
  for (REAL in : inputs) {
    inst.In = in;
    Call(inst);
    outputs.push_back(inst.Out);
  }
  return outputs;
}

const std::vector<REAL> kSignal = {1.0F, 1.0F, 1.0F, -2.0F, -2.0F, 0.5F, 0.5F, 0.5F, 3.0F, 0.0F,
                                   0.0F, 0.0F, 1.0F, 1.0F,  1.0F,  1.0F, 1.0F, 1.0F, 1.0F, 1.0F};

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
  EXPECT_FLOAT_EQ(inst.Out, static_cast<REAL>(2.0 * kDt / (kDt + 0.2)));
  Call(pt1);
  EXPECT_EQ(inst.Out, pt1.Out);
  for (REAL in : kSignal) {
    inst.In = pt1.In = in;
    Call(inst);
    Call(pt1);
    EXPECT_EQ(inst.Out, pt1.Out);
  }
  ExpectRecordHolds(inst.SystemReferenceRecord, {2, 0, 0, 0, 0, 0}, {1, 0.1F, 0, 0, 0, 0}, 0.0F);
}

// y(k) = 0.5 y(k-1) + u(k-1): static gain 2.
TEST(TransferFcn, DiscreteSystemAndItsPreset) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {-0.5F, 1}, kDiscrete});
  EXPECT_EQ(Outputs(inst, {1, 1, 1, 1, 1}), (std::vector<REAL>{0, 1, 1.5F, 1.75F, 1.875F}));
  ExpectRecordHolds(inst.SystemReferenceRecord, {1, 0, 0, 0, 0, 0}, {-0.5F, 1, 0, 0, 0, 0}, 0.01F);
  EXPECT_EQ(inst.GainInverse, 0.5);
  inst.OutPreset = 4.0F;
  inst.PresetOut = true;
  EXPECT_EQ(Outputs(inst, {2, 2, 2, 2}), (std::vector<REAL>{4, 4, 4, 4}));
}

TEST(TransferFcn, NegligibleTrailingDenominatorLowersTheOrder) {
  CycleTime cycle(kTenMs);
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
  EXPECT_NE(inst.Out, 0.0F);
  inst.In = 2.0F;
  Call(inst);

  inst.OutPreset = 3.0F;
  inst.PresetOut = true;
  Call(inst);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00435));
  Call(inst);
  EXPECT_EQ(inst.Out, 0.0F);  // the reset state is the steady state of the held input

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
  Call(inst);
  EXPECT_TRUE(std::isfinite(inst.Out));
  EXPECT_NE(inst.Out, 0.0F);
}

constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr UDINT kPowerOfTwoCycle = 15625;  // 2^-6 s: the s = 2/T root is exact in REAL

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
                   Code(0x80F00433)}),
    CaseName());

// The same root is harmless in z: the discrete form is taken as given.
TEST(TransferFcn, RootAtTwoOverTIsRefusedOnlyInS) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {1, -0.005F}, kDiscrete});
  Call(inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.ParametersValid);
}

TEST(TransferFcn, OutputBelowTheRealEpsilonIsExactlyZero) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {-0.5F, 1}, kDiscrete});
  Outputs(inst, {1, 1, 1, 1});
  bool restedWithState = false;
  inst.In = 0.0F;
  for (int k = 0; k < 40; ++k) {
    Call(inst);
    ASSERT_TRUE(inst.Out == 0.0F || std::fabs(inst.Out) >= 0x1p-23F) << k;
    restedWithState = restedWithState || (inst.Out == 0.0F && inst.State[0] != 0.0);
  }
  EXPECT_TRUE(restedWithState);
}

TEST(TransferFcn, UpdateKeepsTheState) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1}, {-0.5F, 1}, kDiscrete});
  Outputs(inst, {1, 1, 1});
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
      const REAL in = static_cast<REAL>(std::sin(k * 0.01) + ((k / 300) % 2 == 0 ? 1.0 : -1.0));
      tf.In = first.In = in;
      Call(tf);
      Call(first);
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
  inst.RecordWritePending = true;
  Set(inst, {{9, 9}, {9, 9, 9}, kDiscrete});
  Call(inst);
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
  inst.PresetOut = true;
  Outputs(inst, {1, 2, 3});
  inst.SystemReferenceRecord.Lock = 0;
  inst.Enable = false;
  Call(inst);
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
  for (REAL bad : {kNaN, kInf, -kInf, big}) {
    for (DINT type : {kContinuous, kDiscrete}) {
      KorvanTransferFcnInstance inst = Enabled({{bad, bad, bad}, {1, bad, bad, bad}, type});
      inst.OutPreset = bad;
      for (REAL in : {bad, 1.0F, -bad}) {
        inst.In = in;
        inst.PresetOut = !inst.PresetOut;
        Call(inst);
      }
      Set(inst, {{1, 0, 0, 0, 0, bad}, {bad, 1, 0, 0, 0, bad}, type});
      UpdateTo(inst);
      inst.SystemType = static_cast<DINT>(0x80000000U);
      UpdateTo(inst);
      inst.Enable = false;
      Call(inst);
      Set(inst, {{1}, {-0.5F, 1}, kDiscrete});
      inst.PresetOut = false;
      inst.Enable = true;
      EXPECT_EQ(Outputs(inst, {1, 1, 1}), (std::vector<REAL>{0, 1, 1.5F})) << bad << " " << type;
    }
  }
}

TEST(TransferFcn, SteadyCallsAllocateNothing) {
  CycleTime cycle(kTenMs);
  KorvanTransferFcnInstance inst = Enabled({{1, 2, 3}, {1, 3, 3, 1, 0.5F, 0.1F}, kContinuous});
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
