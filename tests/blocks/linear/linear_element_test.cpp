// PT1, PT2, DT1 and DT2: parameter checks, the paths of the cyclic step, presets, the output
// threshold, updates, published models and step responses against the continuous systems.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/linear_blocks.hpp"
#include "tests/support/test_support.hpp"

namespace korvan::test {
namespace {

// In microseconds, as CycleTime takes it.
constexpr UDINT kTenMs = 10000;
constexpr double kDt = 0.01F;  // the cycle time as the blocks see it, in REAL
// 2^-23, the smallest magnitude a filter output may have without being 0.
constexpr REAL kEpsOut = 0x1p-23F;

// ---- Parameter checks ---------------------------------------------------------------------

struct CheckRow {
  const char* name;
  Element element;
  REAL gain;
  REAL t1;
  REAL t2;
  DINT code;  // at enable; a refused set gives the warning of the same number on an update
};

class ElementCheck : public testing::TestWithParam<CheckRow> {};

// The set is first tried on a fresh record. If it is refused there, it is tried again as an update
// over a valid set; accepted sets, including those with a warning or an information, end after the
// first half.
TEST_P(ElementCheck, CodeAtEnableAndOnUpdate) {
  const CheckRow& row = GetParam();
  CycleTime cycle(kTenMs);
  WithElement(row.element, [&](auto& inst) {
    SetParameters(inst, row.gain, row.t1, row.t2);
    inst.Enable = true;
    Call(inst);
    EXPECT_EQ(inst.StatusCode, row.code);
    // The two top bits hold the severity: 0xC0F00415 gives 3 and is refused, while 0x80F0041F
    // gives 2 and 0x40F00415 gives 1, both accepted. The cast comes first because a negative DINT
    // would shift its sign in and never equal 3.
    const bool refused = (static_cast<UDINT>(row.code) >> 30) == 3U;
    EXPECT_EQ(inst.Active, !refused);
    EXPECT_EQ(inst.Error, refused);
    EXPECT_EQ(inst.ParametersValid, !refused);
    if (!refused) {
      return;
    }
    // With a valid set running, the same set is refused with the warning and the old one stays.
    SetParameters(inst, 1.5F, 0.5F, 0.25F);
    // The bad set was refused at enable, so this update is what brings the first valid set into
    // force.
    UpdateTo(inst);
    ASSERT_EQ(inst.StatusCode, 0);
    SetParameters(inst, row.gain, row.t1, row.t2);
    UpdateTo(inst);
    // Clearing bit 30 turns the error into the warning of the same number: 0xC0F00415 becomes
    // 0x80F00415.
    EXPECT_EQ(inst.StatusCode, static_cast<DINT>(static_cast<UDINT>(row.code) & 0xBFFFFFFFU));
    EXPECT_TRUE(inst.Active);
    EXPECT_FALSE(inst.Error);
    // 1.5 is the gain of the valid set, so the refused one has not been taken over in part.
    EXPECT_EQ(inst.GainUsed, 1.5F);
  });
}

// A time constant must be 0 or at least one cycle: at 10 ms 0.005 is refused and 0.01 passes. Rows
// with several findings fix the order of the tests: first time constant, second time constant,
// gain 0, and last the information that a time constant is 0.
INSTANTIATE_TEST_SUITE_P(
    Codes, ElementCheck,
    testing::Values(
        CheckRow{"PT1_Negative", Element::PT1, 1.0F, -1.0F, 0.0F, Code(0xC0F00415)},
        CheckRow{"PT1_BelowCycle", Element::PT1, 1.0F, 0.005F, 0.0F, Code(0xC0F00415)},
        CheckRow{"PT1_OneCycle", Element::PT1, 1.0F, 0.01F, 0.0F, 0},
        CheckRow{"PT1_PureGain", Element::PT1, 1.0F, 0.0F, 0.0F, Code(0x40F00415)},
        CheckRow{"PT1_GainZero", Element::PT1, 0.0F, 0.5F, 0.0F, Code(0x80F0041F)},
        CheckRow{"PT1_GainBeforeInformation", Element::PT1, 0.0F, 0.0F, 0.0F, Code(0x80F0041F)},
        CheckRow{"PT1_CheckBeforeGain", Element::PT1, 0.0F, -1.0F, 0.0F, Code(0xC0F00415)},
        CheckRow{"PT2_SecondInvalid", Element::PT2, 1.0F, 0.5F, -0.1F, Code(0xC0F00416)},
        CheckRow{"PT2_SecondBelowCycle", Element::PT2, 1.0F, 0.5F, 0.005F, Code(0xC0F00416)},
        CheckRow{"PT2_FirstTestedFirst", Element::PT2, 1.0F, -1.0F, -0.1F, Code(0xC0F00415)},
        CheckRow{"PT2_FirstZero", Element::PT2, 1.0F, 0.0F, 0.5F, Code(0x40F00415)},
        CheckRow{"PT2_SecondZero", Element::PT2, 1.0F, 0.5F, 0.0F, Code(0x40F00416)},
        CheckRow{"PT2_BothZero", Element::PT2, 1.0F, 0.0F, 0.0F, Code(0x40F00415)},
        CheckRow{"PT2_GainBeforeInformation", Element::PT2, 0.0F, 0.0F, 0.5F, Code(0x80F0041F)},
        CheckRow{"PT2_OneCycleEach", Element::PT2, 1.0F, 0.01F, 0.01F, 0},
        CheckRow{"DT1_Negative", Element::DT1, 1.0F, -1.0F, 0.0F, Code(0xC0F00415)},
        CheckRow{"DT1_BelowCycle", Element::DT1, 1.0F, 0.005F, 0.0F, Code(0xC0F00415)},
        CheckRow{"DT1_Quotient", Element::DT1, 1.0F, 0.0F, 0.0F, Code(0x40F00415)},
        CheckRow{"DT1_GainZero", Element::DT1, 0.0F, 0.0F, 0.0F, Code(0x80F0041F)},
        CheckRow{"DT2_SecondBelowCycle", Element::DT2, 1.0F, 1.0F, 0.005F, Code(0xC0F00416)},
        CheckRow{"DT2_FirstTestedFirst", Element::DT2, 1.0F, 0.001F, -1.0F, Code(0xC0F00415)},
        CheckRow{"DT2_FirstZero", Element::DT2, 1.0F, 0.0F, 1.0F, Code(0x40F00415)},
        CheckRow{"DT2_SecondZero", Element::DT2, 1.0F, 1.0F, 0.0F, Code(0x40F00416)},
        CheckRow{"DT2_GainZero", Element::DT2, 0.0F, 0.0F, 0.0F, Code(0x80F0041F)}),
    CaseName());

// ---- The cyclic step without a filter -----------------------------------------------------

const std::vector<REAL> kInputs = {1.0F, -2.5F, 3e-8F, 7.0F, 7.0F, -0.125F, 1e-30F, 0.0F, 4.0F};

// With the time constants 0 both lags are a plain gain computed in REAL, so the comparison is
// exact. The input 1e-30 gives 1.75e-30, far below 2^-23, and must still come through, as the
// output threshold belongs to the filter only.
TEST(PT1, PureGainIsTheRealProductWithoutThreshold) {
  CycleTime cycle(kTenMs);
  KorvanPT1Instance pt1{};
  KorvanPT2Instance pt2{};
  SetParameters(pt1, 1.75F, 0.0F, 0.0F);
  SetParameters(pt2, 1.75F, 0.0F, 0.0F);
  pt1.Enable = pt2.Enable = true;
  for (REAL in : kInputs) {
    pt1.In = pt2.In = in;
    Call(pt1);
    Call(pt2);
    EXPECT_EQ(pt1.Out, 1.75F * in);
    EXPECT_EQ(pt2.Out, 1.75F * in);
  }
}

TEST(DT1, DifferenceQuotientOfTwoCallsWithoutThreshold) {
  CycleTime cycle(kTenMs);
  KorvanDT1Instance dt1{};
  KorvanDT2Instance dt2{};
  SetParameters(dt1, 0.5F, 0.0F, 0.0F);
  SetParameters(dt2, 0.5F, 0.0F, 0.0F);
  dt1.Enable = dt2.Enable = true;
  REAL previous = 0.0F;  // InOld is 0 after a reset: the first call differentiates from 0
  for (REAL in : kInputs) {
    dt1.In = dt2.In = in;
    Call(dt1);
    Call(dt2);
    // Computed in REAL and in this order, because the comparison is exact and another order could
    // round differently. The first input gives 0.5 * 1 / 0.01 = 50, the second 0.5 * (-2.5 - 1) /
    // 0.01 = -175.
    const REAL expected = (0.5F * (in - previous)) / 0.01F;
    EXPECT_EQ(dt1.Out, expected);
    EXPECT_EQ(dt2.Out, expected);
    previous = in;
  }
}

TEST(DT1, DifferenceQuotientOfARampIsItsSlope) {
  CycleTime cycle(kTenMs);
  KorvanDT1Instance inst{};
  SetParameters(inst, 1.0F, 0.0F, 0.0F);
  inst.Enable = true;
  for (int k = 0; k < 200; ++k) {
    // In grows by 0.01 per cycle of 0.01 s, a slope of 1.
    inst.In = static_cast<REAL>(k) * 0.01F;
    Call(inst);
    // The first call sees 0 after 0 and gives 0, not the slope. The tolerance covers the rounding
    // of In: near 2 an error of about 1e-7 grows to 1e-5 when divided by 0.01.
    if (k > 0) {
      EXPECT_NEAR(inst.Out, 1.0F, 2e-4F) << k;
    }
  }
}

// K s / ((1 + T1 s)(1 + T2 s)) maps a ramp of slope a to K a once the lags have settled; the
// bilinear step keeps the zero at s = 0, so the discrete element does too.
TEST(DT2, RampSettlesAtGainTimesSlope) {
  CycleTime cycle(kTenMs);
  KorvanDT2Instance inst{};
  SetParameters(inst, 2.0F, 0.5F, 0.2F);
  inst.Enable = true;
  // 1000 calls are 10 s, twenty times the longer lag, so the ramp has settled: gain 2 times slope
  // 3 gives 6.
  for (int k = 0; k < 1000; ++k) {
    inst.In = 3.0F * static_cast<REAL>(k) * 0.01F;
    Call(inst);
  }
  EXPECT_NEAR(inst.Out, 6.0F, 1e-3F);
}

// ---- The filter ---------------------------------------------------------------------------

struct FirstOutputRow {
  const char* name;
  Element element;
  REAL gain;
  REAL t1;
  REAL t2;
  double expected;  // for a unit step from rest
};

class ElementFirstOutput : public testing::TestWithParam<FirstOutputRow> {};

// From rest the state is 0, so the first output is the input times the feedthrough, the highest
// numerator coefficient of the discrete filter.
TEST_P(ElementFirstOutput, IsTheFeedthroughOfTheStep) {
  const FirstOutputRow& row = GetParam();
  CycleTime cycle(kTenMs);
  WithElement(row.element, [&](auto& inst) {
    SetParameters(inst, row.gain, row.t1, row.t2);
    inst.Enable = true;
    inst.In = 1.0F;
    Call(inst);
    EXPECT_FLOAT_EQ(inst.Out, static_cast<REAL>(row.expected));
  });
}

// The feedthrough follows from putting s = 2 / dt into the continuous transfer function. For the
// PT1 K / (1 + 2 T1 / dt) becomes K dt / (dt + 2 T1), here 0.02 / 1.01 or about 0.0198; the DT1
// has the factor s on top, which gives 4 / 1.01, about 3.96.
INSTANTIATE_TEST_SUITE_P(
    Steps, ElementFirstOutput,
    testing::Values(
        FirstOutputRow{"PT1", Element::PT1, 2.0F, 0.5F, 0.0F, 2.0 * kDt / (kDt + 2.0 * 0.5)},
        FirstOutputRow{"PT2", Element::PT2, 2.0F, 0.5F, 0.25F,
                       2.0 * kDt* kDt / ((kDt + 2.0 * 0.5) * (kDt + 2.0 * 0.25))},
        FirstOutputRow{"DT1", Element::DT1, 2.0F, 0.5F, 0.0F, 2.0 * 2.0 / (kDt + 2.0 * 0.5)},
        FirstOutputRow{"DT2", Element::DT2, 2.0F, 0.5F, 0.25F,
                       2.0 * 2.0 * kDt / ((kDt + 2.0 * 0.5) * (kDt + 2.0 * 0.25))}),
    CaseName());

TEST(PT1, BilinearStepResponseOfTheExample) {
  CycleTime cycle(100000);
  KorvanPT1Instance inst{};
  SetParameters(inst, 1.0F, 1.0F, 0.0F);
  inst.Enable = true;
  inst.In = 1.0F;
  const double dt = 0.1F;
  // The bilinear lag has its pole at (2 T1 - dt) / (2 T1 + dt); with T1 = 1 and dt = 0.1 that is
  // 1.9 / 2.1, about 0.905. The first output is then 1 - 2 / 2.1, about 0.048.
  const double pole = (2.0 - dt) / (2.0 + dt);
  for (int k = 0; k < 60; ++k) {
    Call(inst);
    // y(k) = 1 - (1 - dt/(dt + 2)) pole^k for the bilinear lag from rest
    EXPECT_NEAR(inst.Out, 1.0 - (2.0 / (dt + 2.0)) * std::pow(pole, k), 1e-6) << k;
  }
}

// A preset sets the steady state of OutPreset: held with In = OutPreset / K, moved on otherwise.
template <class Inst>
void ExpectPresetHolds(Inst& inst) {
  SetParameters(inst, 2.0F, 0.5F, 0.2F);
  inst.Enable = true;
  inst.In = 1.0F;
  // Ten calls put the filter in motion, so the preset has to replace a state that is neither 0 nor
  // settled.
  for (int k = 0; k < 10; ++k) {
    Call(inst);
  }
  inst.OutPreset = 5.0F;
  inst.PresetOut = true;
  // 5.0 / 2.0: the input at which gain 2 holds the preset output steady.
  inst.In = 2.5F;
  for (int k = 0; k < 100; ++k) {
    Call(inst);
    EXPECT_FLOAT_EQ(inst.Out, 5.0F) << "step " << k;
  }
  // PresetOut still TRUE: no second preset, the filter follows the input from there.
  inst.In = 0.0F;
  Call(inst);
  EXPECT_LT(inst.Out, 5.0F);
}

TEST(PT1, PresetHoldsTheOutputAtItsInput) {
  CycleTime cycle(kTenMs);
  KorvanPT1Instance inst{};
  ExpectPresetHolds(inst);
}

TEST(PT2, PresetHoldsTheOutputAtItsInput) {
  CycleTime cycle(kTenMs);
  KorvanPT2Instance inst{};
  ExpectPresetHolds(inst);
}

TEST(PT1, PresetOutputMovesWithTheFeedthrough) {
  CycleTime cycle(kTenMs);
  KorvanPT1Instance inst{};
  SetParameters(inst, 2.0F, 0.5F, 0.0F);
  inst.Enable = true;
  Call(inst);
  inst.OutPreset = 4.0F;
  inst.PresetOut = true;
  inst.In = 3.0F;  // u0 = 2
  Call(inst);
  // The preset stands for the steady input 4 / 2 = 2. In is 3, so the excess of 1 passes through
  // the feedthrough d, about 0.0198, in the same call.
  const double d = 2.0 * kDt / (kDt + 2.0 * 0.5);
  EXPECT_FLOAT_EQ(inst.Out, static_cast<REAL>(4.0 + d * (3.0 - 2.0)));
}

// With K = 0 the edge memory does not move, so the edge is seen once the gain is back.
TEST(PT1, PresetHeldOverGainZeroActsAfterTheUpdate) {
  CycleTime cycle(kTenMs);
  KorvanPT1Instance inst{};
  SetParameters(inst, 0.0F, 0.5F, 0.0F);
  inst.Enable = true;
  inst.OutPreset = 6.0F;
  inst.PresetOut = true;
  inst.In = 3.0F;
  for (int k = 0; k < 3; ++k) {
    Call(inst);
    EXPECT_EQ(inst.Out, 0.0F);
  }
  EXPECT_FALSE(inst.PresetOutOld);
  SetParameters(inst, 2.0F, 0.5F, 0.0F);
  // In = 3 is exactly 6 / 2, so the output stays at the preset through the calls that UpdateTo
  // makes.
  UpdateTo(inst);
  EXPECT_FLOAT_EQ(inst.Out, 6.0F);
  EXPECT_EQ(inst.OutPresetUsed, 6.0F);
}

// Every filter output is 0 or at least 2^-23 in magnitude, and a decayed filter rests at exactly
// 0 while its state is still non-zero.
TEST(PT1, OutputBelowTheRealEpsilonIsExactlyZero) {
  CycleTime cycle(kTenMs);
  for (Element element : {Element::PT1, Element::PT2, Element::DT1, Element::DT2}) {
    WithElement(element, [&](auto& inst) {
      SetParameters(inst, 1.0F, 0.1F, 0.05F);
      inst.Enable = true;
      inst.In = 1.0F;
      Call(inst);
      // A lag has to be charged first: 200 calls are 2 s, twenty times its longer time constant,
      // and then In drops to 0. The derivative elements decay by themselves while In stays at 1.
      const bool lag = element == Element::PT1 || element == Element::PT2;
      if (lag) {
        for (int k = 0; k < 200; ++k) {
          Call(inst);
        }
        inst.In = 0.0F;
      }
      bool restedWithState = false;
      // 20 s are 200 times the longer time constant: enough for Out to fall below the threshold,
      // while the state in double is tiny but not yet 0.
      for (int k = 0; k < 2000; ++k) {
        Call(inst);
        ASSERT_TRUE(inst.Out == 0.0F || std::fabs(inst.Out) >= kEpsOut) << Name(element) << k;
        // Notes that Out was 0 with a state still left, which shows that the threshold made it 0
        // and not the end of the decay.
        restedWithState = restedWithState || (inst.Out == 0.0F && inst.State[0] != 0.0);
      }
      EXPECT_EQ(inst.Out, 0.0F) << Name(element);
      EXPECT_TRUE(restedWithState) << Name(element);
    });
  }
}

// An update changes the coefficients and leaves the state: the next output is the old state's
// strictly proper part plus the new feedthrough.
TEST(PT1, UpdateKeepsTheState) {
  CycleTime cycle(kTenMs);
  for (Element element : {Element::PT1, Element::PT2, Element::DT1, Element::DT2}) {
    WithElement(element, [&](auto& inst) {
      // inst is a reference here, so its type is stripped of that before the order is looked up.
      constexpr int kOrder = kOrderOf<std::remove_cvref_t<decltype(inst)>>;
      SetParameters(inst, 1.0F, 0.5F, 0.3F);
      inst.Enable = true;
      inst.In = 1.0F;
      for (int k = 0; k < 30; ++k) {
        Call(inst);
      }
      // The last state is what the output would be without feedthrough. It is read before the
      // update, because the call below moves the state on.
      const double strictlyProper = inst.State[kOrder - 1];
      SetParameters(inst, 3.0F, 0.2F, 0.4F);
      inst.Update = true;
      // In changes in the same call as the parameters, so the expected output needs the new
      // feedthrough with the new input on top of the old state.
      inst.In = 2.0F;
      Call(inst);
      ASSERT_EQ(inst.GainUsed, 3.0F);
      EXPECT_EQ(inst.Out, static_cast<REAL>(strictlyProper + inst.NormNumerator[kOrder] * 2.0))
          << Name(element);
    });
  }
}

TEST(DT1, UpdateKeepsTheOldInput) {
  CycleTime cycle(kTenMs);
  KorvanDT1Instance inst{};
  SetParameters(inst, 1.0F, 0.0F, 0.0F);
  inst.Enable = true;
  inst.In = 1.0F;
  Call(inst);
  // The second call with the same input leaves InOld at 1.0 beyond doubt.
  Call(inst);
  SetParameters(inst, 2.0F, 0.0F, 0.0F);
  inst.In = 1.5F;
  inst.Update = true;
  Call(inst);
  // 2 * 0.5 / 0.01 = 100; had the update cleared InOld, the result would be 300.
  EXPECT_EQ(inst.Out, (2.0F * (1.5F - 1.0F)) / 0.01F);
}

// Without a valid set InOld still follows In, so the first quotient after a late take-over
// differentiates against the previous call, not against 0.
TEST(DT1, OldInputFollowsWhileNoSetIsValid) {
  CycleTime cycle(kTenMs);
  KorvanDT1Instance inst{};
  SetParameters(inst, 1.0F, -1.0F, 0.0F);
  inst.Enable = true;
  inst.In = 4.0F;
  Call(inst);
  ASSERT_TRUE(inst.Error);
  // The set is refused and the block in Error, yet the input of this call has been stored.
  EXPECT_EQ(inst.InOld, 4.0F);
  SetParameters(inst, 1.0F, 0.0F, 0.0F);
  inst.In = 4.5F;
  inst.Update = true;
  Call(inst);
  // The quotient is 0.5 / 0.01 = 50; against 0 it would be 450.
  EXPECT_EQ(inst.Out, (1.0F * (4.5F - 4.0F)) / 0.01F);
}

// ---- Published model ----------------------------------------------------------------------

struct RecordRow {
  const char* name;
  Element element;
  REAL gain;
  REAL t1;
  REAL t2;
  // In ascending powers of s: the element with index i belongs to s^i, in the denominator as well.
  REAL numerator[6];
  REAL denominator[6];
};

class ElementRecord : public testing::TestWithParam<RecordRow> {};

// One call is enough to publish the model. The zeroed record is not locked, so no write may be
// left pending.
TEST_P(ElementRecord, HoldsTheContinuousSystemAfterTheFirstCall) {
  const RecordRow& row = GetParam();
  CycleTime cycle(kTenMs);
  WithElement(row.element, [&](auto& inst) {
    SetParameters(inst, row.gain, row.t1, row.t2);
    inst.Enable = true;
    Call(inst);
    ExpectRecordHolds(inst.SystemReferenceRecord, row.numerator, row.denominator, 0.0F);
    EXPECT_EQ(inst.SystemReference, reinterpret_cast<ADDRESS>(&inst.SystemReferenceRecord));
    EXPECT_FALSE(inst.RecordWritePending);
  });
}

// Named so that the expected sums and products below are formed in REAL from the very value the
// block is given.
constexpr REAL kT = 0.3F;

INSTANTIATE_TEST_SUITE_P(
    Models, ElementRecord,
    testing::Values(
        RecordRow{"PT1", Element::PT1, 2.0F, 0.5F, 0.0F, {2, 0, 0, 0, 0, 0}, {1, 0.5F, 0, 0, 0, 0}},
        RecordRow{"PT2_EqualLags",
                  Element::PT2,
                  1.5F,
                  kT,
                  kT,
                  {1.5F, 0, 0, 0, 0, 0},
                  {1, kT + kT, kT* kT, 0, 0, 0}},
        RecordRow{"DT1", Element::DT1, 4.0F, 0.5F, 0.0F, {0, 4, 0, 0, 0, 0}, {1, 0.5F, 0, 0, 0, 0}},
        RecordRow{"DT2",
                  Element::DT2,
                  -2.0F,
                  0.7F,
                  0.1F,
                  {0, -2, 0, 0, 0, 0},
                  {1, 0.7F + 0.1F, 0.7F * 0.1F, 0, 0, 0}},
        RecordRow{"PT1_GainZero", Element::PT1, 0.0F, 0.5F, 0.0F, {}, {}},
        RecordRow{"PT2_GainZero", Element::PT2, 0.0F, 0.5F, 0.2F, {}, {}},
        RecordRow{"DT1_GainZero", Element::DT1, 0.0F, 0.5F, 0.0F, {}, {}},
        RecordRow{"DT2_GainZero", Element::DT2, 0.0F, 0.5F, 0.2F, {}, {}}),
    CaseName());

// Runs on a PT2 record: its valid model must give way to all zeros, not just lose the numerator.
TEST(PT1, UpdateToGainZeroPublishesTheEmptyModel) {
  CycleTime cycle(kTenMs);
  KorvanPT2Instance inst{};
  SetParameters(inst, 2.0F, 0.5F, 0.2F);
  inst.Enable = true;
  Call(inst);
  SetParameters(inst, 0.0F, 0.5F, 0.2F);
  UpdateTo(inst);
  ExpectRecordHolds(inst.SystemReferenceRecord, {}, {}, 0.0F);
  EXPECT_EQ(inst.StatusCode, Code(0x80F0041F));
  EXPECT_EQ(inst.Out, 0.0F);
}

// The lock handshake as a consumer of a PT1 sees it.
TEST(PT1, LockedRecordHoldsBackTheUpdateAndTheReset) {
  CycleTime cycle(kTenMs);
  KorvanPT1Instance inst{};
  SetParameters(inst, 2.0F, 0.5F, 0.0F);
  inst.Enable = true;
  Call(inst);
  // Any value but 0 locks the record; 7 is used here and 1 further down.
  inst.SystemReferenceRecord.Lock = 7;
  SetParameters(inst, 3.0F, 0.5F, 0.0F);
  inst.Update = true;
  // The new set is held back as a whole, parameters and model together, so that the gain in use
  // and the published one stay the same.
  Call(inst);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00001));
  EXPECT_EQ(inst.GainUsed, 2.0F);
  EXPECT_EQ(inst.SystemReferenceRecord.Numerator[0], 2.0F);
  inst.SystemReferenceRecord.Lock = 0;
  // Update has stayed TRUE and gives no new edge; the waiting update is carried out because the
  // lock is gone.
  Call(inst);
  EXPECT_EQ(inst.GainUsed, 3.0F);
  EXPECT_EQ(inst.SystemReferenceRecord.Numerator[0], 3.0F);
  EXPECT_EQ(inst.StatusCode, 0);

  inst.SystemReferenceRecord.Lock = 1;
  // The reset has to wait for the lock too. Until then the model stays valid and its address
  // published, so the holder of the lock can finish reading.
  inst.Enable = false;
  Call(inst);
  EXPECT_TRUE(inst.Busy);
  EXPECT_EQ(inst.StatusCode, Code(0x80F00001));
  EXPECT_NE(inst.SystemReference, 0U);
  EXPECT_TRUE(inst.SystemReferenceRecord.Valid);
  inst.SystemReferenceRecord.Lock = 0;
  // The call after the release does the whole reset at once: address, model, state and parameters
  // in use.
  Call(inst);
  EXPECT_EQ(inst.SystemReference, 0U);
  EXPECT_FALSE(inst.SystemReferenceRecord.Valid);
  EXPECT_EQ(inst.SystemReferenceRecord.StartTag, 0);
  EXPECT_EQ(inst.SystemReferenceRecord.Numerator[0], 0.0F);
  EXPECT_EQ(inst.SystemReferenceRecord.Denominator[1], 0.0F);
  EXPECT_EQ(inst.State[0], 0.0);
  EXPECT_EQ(inst.GainUsed, 0.0F);
  EXPECT_FALSE(inst.Busy);
}

// ---- Step responses against the continuous systems ----------------------------------------

// Unit step at t = 0, sampled at t = k dt; time constants of 1 s and 2 s, 100 cycles and more.
struct StepRow {
  const char* name;
  Element element;
  REAL gain;
  REAL t1;
  REAL t2;
  // Takes the time in seconds, the gain and both time constants. All four responses share this
  // signature, so those of first order leave the last argument unnamed.
  double (*response)(double t, double k, double t1, double t2);
};

// Rises from 0 to k; with k = 2 and t1 = 1 it is about 1.26 at t = 1.
double LagStep(double t, double k, double t1, double) { return k * (1.0 - std::exp(-t / t1)); }
// The two time constants must differ, as their difference is the divisor.
double TwoLagStep(double t, double k, double t1, double t2) {
  return k * (1.0 - (t1 * std::exp(-t / t1) - t2 * std::exp(-t / t2)) / (t1 - t2));
}
// Jumps to k / t1 at t = 0 and decays to 0 from there.
double DerivativeStep(double t, double k, double t1, double) { return k / t1 * std::exp(-t / t1); }
// Starts at 0, unlike the single-lag derivative, and has the same divisor t1 - t2, which must not
// be 0.
double TwoLagDerivativeStep(double t, double k, double t1, double t2) {
  return k * (std::exp(-t / t1) - std::exp(-t / t2)) / (t1 - t2);
}

class ElementStepResponse : public testing::TestWithParam<StepRow> {};

// Within 0.5 % of K times the step height (for the derivative elements K/T1 with T1 = 1 s, the
// height of the first jump of the DT1).
TEST_P(ElementStepResponse, FollowsTheContinuousResponse) {
  const StepRow& row = GetParam();
  CycleTime cycle(kTenMs);
  WithElement(row.element, [&](auto& inst) {
    SetParameters(inst, row.gain, row.t1, row.t2);
    inst.Enable = true;
    inst.In = 1.0F;
    double worst = 0.0;
    // 1000 calls cover 10 s, five times the longest time constant in the table.
    for (int k = 0; k < 1000; ++k) {
      Call(inst);
      // Call k is held against the time k dt, so the first call stands for t = 0.
      const double expected = row.response(k * kDt, row.gain, row.t1, row.t2);
      worst = std::fmax(worst, std::fabs(inst.Out - expected));
    }
    // With a gain of 2 the largest deviation allowed over the whole run is 0.01.
    EXPECT_LE(worst, 0.005 * std::fabs(row.gain)) << row.name;
  });
}

// The second-order rows use 1 s and 2 s, because their closed formulas do not hold for equal time
// constants.
INSTANTIATE_TEST_SUITE_P(
    Continuous, ElementStepResponse,
    testing::Values(StepRow{"PT1", Element::PT1, 2.0F, 1.0F, 0.0F, LagStep},
                    StepRow{"PT2", Element::PT2, 2.0F, 1.0F, 2.0F, TwoLagStep},
                    StepRow{"DT1", Element::DT1, 1.5F, 1.0F, 0.0F, DerivativeStep},
                    StepRow{"DT2", Element::DT2, 1.5F, 1.0F, 2.0F, TwoLagDerivativeStep}),
    CaseName());

// With one time constant 0 the second-order filter carries a cancelled pole at z = -1 and must
// still give the first-order response.
TEST(PT2, OneTimeConstantZeroIsTheFirstOrderElement) {
  CycleTime cycle(kTenMs);
  for (bool derivative : {false, true}) {
    // Either of the two time constants may be the one that is 0; both must match the first-order
    // element with 0.5 s.
    for (bool firstZero : {true, false}) {
      KorvanPT1Instance pt1{};
      KorvanPT2Instance pt2{};
      KorvanDT1Instance dt1{};
      KorvanDT2Instance dt2{};
      SetParameters(pt1, 2.0F, 0.5F, 0.0F);
      SetParameters(dt1, 2.0F, 0.5F, 0.0F);
      SetParameters(pt2, 2.0F, firstZero ? 0.0F : 0.5F, firstZero ? 0.5F : 0.0F);
      SetParameters(dt2, 2.0F, firstZero ? 0.0F : 0.5F, firstZero ? 0.5F : 0.0F);
      pt1.Enable = pt2.Enable = dt1.Enable = dt2.Enable = true;
      for (int k = 0; k < 500; ++k) {
        // A square wave of 50 calls at 1.0 and 50 at -0.5. Its jumps would set off an alternating
        // error if the pole at -1 were not cancelled, and 500 calls give such an error time to
        // grow.
        const REAL in = (k / 50) % 2 == 0 ? 1.0F : -0.5F;
        pt1.In = pt2.In = dt1.In = dt2.In = in;
        if (derivative) {
          Call(dt1);
          Call(dt2);
          // Not compared exactly: the two filters have different orders and round differently on
          // the way.
          EXPECT_NEAR(dt2.Out, dt1.Out, 1e-5F) << k;
        } else {
          Call(pt1);
          Call(pt2);
          EXPECT_NEAR(pt2.Out, pt1.Out, 1e-5F) << k;
        }
      }
    }
  }
}

// ---- Bad input ----------------------------------------------------------------------------

// Non-finite inputs and parameters may give non-finite outputs, but never a fault; a disable
// clears whatever they left, and a valid set afterwards works as from rest.
TEST(LinearElements, NonFiniteInputsNeitherTrapNorSurviveADisable) {
  CycleTime cycle(kTenMs);
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  const REAL inf = std::numeric_limits<REAL>::infinity();
  const REAL big = std::numeric_limits<REAL>::max();
  for (Element element : {Element::PT1, Element::PT2, Element::DT1, Element::DT2}) {
    // 1e-45F is the smallest denormal REAL, so the range runs from NaN and the infinities over the
    // largest value down to the smallest.
    for (REAL bad : {nan, inf, -inf, big, 1e-45F}) {
      WithElement(element, [&](auto& inst) {
        SetParameters(inst, bad, bad, bad);
        inst.Enable = true;
        inst.In = bad;
        Call(inst);
        // After a set that is bad throughout, only the first time constant is bad here, so the
        // other values cannot hide how it is handled.
        SetParameters(inst, 1.0F, bad, 0.5F);
        UpdateTo(inst);
        // Valid time constants with the largest gain let the filter itself run, so its products
        // with the bad inputs may overflow.
        SetParameters(inst, big, 0.5F, 0.5F);
        UpdateTo(inst);
        // Decided at compile time, so the preset fields are touched on the lag records only.
        if constexpr (kIsLag<std::remove_cvref_t<decltype(inst)>>) {
          inst.OutPreset = bad;
          inst.PresetOut = true;
        }
        // For NaN the sign changes nothing, but the infinities and the largest value now also come
        // with the opposite sign, which lets infinity meet minus infinity.
        for (REAL in : {bad, 1.0F, -bad}) {
          inst.In = in;
          Call(inst);
        }
        inst.Enable = false;
        Call(inst);
        SetParameters(inst, 1.0F, 0.5F, 0.5F);
        if constexpr (kIsLag<std::remove_cvref_t<decltype(inst)>>) {
          // OutPreset still holds the bad value; without an edge it cannot get into the fresh
          // filter.
          inst.PresetOut = false;
        }
        inst.Enable = true;
        inst.In = 1.0F;
        Call(inst);
        EXPECT_TRUE(std::isfinite(inst.Out)) << Name(element) << " " << bad;
        // A unit step from rest must show in the first call. The smallest case is the PT2 with
        // about 0.0001 / 1.02, well above the output threshold of 2^-23.
        EXPECT_GT(std::fabs(inst.Out), 0.0F) << Name(element) << " " << bad;
      });
    }
  }
}

TEST(LinearElements, SteadyCallsAllocateNothing) {
  CycleTime cycle(kTenMs);
  for (Element element : {Element::PT1, Element::PT2, Element::DT1, Element::DT2}) {
    WithElement(element, [&](auto& inst) {
      SetParameters(inst, 1.0F, 0.5F, 0.2F);
      inst.Enable = true;
      // Takes over the parameters and publishes the model before the counter starts, so only the
      // steady step is counted.
      Call(inst);
      AllocationCounter counter;
      for (int k = 0; k < 100; ++k) {
        // Runs through 0 to 6 again and again, so the filter never settles during the count.
        inst.In = static_cast<REAL>(k % 7);
        Call(inst);
      }
      EXPECT_EQ(counter.HeapAllocations(), 0U);
      EXPECT_EQ(counter.MemoryRequests(), 0U);
    });
  }
}

}  // namespace
}  // namespace korvan::test
