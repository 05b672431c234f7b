// The integrator: forward rectangle sum, preset, hold, gain updates and its published model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/linear_blocks.hpp"
#include "tests/support/test_support.hpp"

namespace korvan::test {
namespace {

constexpr UDINT kHundredMs = 100000;

// Meant for a record before its first call: SystemReference later holds the address of the
// record's own model, and a copy made then would still point into the original.
KorvanIntegratorInstance Enabled(REAL gain, REAL in) {
  KorvanIntegratorInstance inst{};
  inst.Gain = gain;
  inst.In = in;
  inst.Enable = true;
  return inst;
}

// Out is the integral before this call's input: it lags the input by one cycle.
TEST(Integrator, SumsKDtInOverThePreviousCalls) {
  CycleTime cycle(kHundredMs);
  KorvanIntegratorInstance inst = Enabled(2.0F, 1.0F);
  // The block sees the cycle time as a REAL, so 0.1F is widened here; the double 0.1 would give a
  // slightly different step and the comparison below is exact.
  const double step = 2.0 * static_cast<double>(0.1F);
  for (int k = 0; k < 50; ++k) {
    Call(inst);
    EXPECT_EQ(inst.Out, static_cast<REAL>(k * step)) << k;
  }
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.Active);
  // Coefficients stand in ascending powers, so -1 and 1 are the denominator z - 1.
  EXPECT_EQ(inst.NormDenominator[0], -1.0);
  EXPECT_EQ(inst.NormDenominator[1], 1.0);
}

// The call of the edge shows 10 itself; its input 3 adds 2 * 0.1 * 3 = 0.6, which shows one call
// later.
TEST(Integrator, PresetShowsInTheStepOfItsEdge) {
  CycleTime cycle(kHundredMs);
  KorvanIntegratorInstance inst = Enabled(2.0F, 1.0F);
  Call(inst);
  Call(inst);
  inst.OutPreset = 10.0F;
  inst.PresetOut = true;
  inst.In = 3.0F;
  Call(inst);
  EXPECT_EQ(inst.Out, 10.0F);
  Call(inst);  // PresetOut still TRUE: no second preset
  EXPECT_FLOAT_EQ(inst.Out, 10.6F);
}

TEST(Integrator, HoldFreezesAndRemembersAPreset) {
  CycleTime cycle(kHundredMs);
  KorvanIntegratorInstance inst = Enabled(1.0F, 1.0F);
  for (int k = 0; k < 5; ++k) {
    Call(inst);
  }
  // Five calls show four steps, about 0.4.
  const REAL held = inst.Out;
  const LREAL integral = inst.State;
  inst.Hold = true;
  for (REAL in : {5.0F, -7.0F, 100.0F}) {
    inst.In = in;
    Call(inst);
    EXPECT_EQ(inst.Out, held);
    EXPECT_EQ(inst.State, integral);
  }
  // A preset during Hold goes into State at once, while Out stays frozen until Hold is released.
  inst.OutPreset = -4.0F;
  inst.PresetOut = true;
  Call(inst);
  EXPECT_EQ(inst.Out, held);
  EXPECT_EQ(inst.State, -4.0);
  inst.Hold = false;
  inst.In = 1.0F;
  Call(inst);
  EXPECT_EQ(inst.Out, -4.0F);
  // The call before showed the preset; its input 1 adds 0.1, hence -3.9.
  Call(inst);
  EXPECT_FLOAT_EQ(inst.Out, -3.9F);
}

TEST(Integrator, UpdateKeepsTheIntegralAndGainZeroClearsIt) {
  CycleTime cycle(kHundredMs);
  KorvanIntegratorInstance inst = Enabled(1.0F, 1.0F);
  for (int k = 0; k < 11; ++k) {
    Call(inst);
  }
  // The eleventh call shows ten steps of 0.1.
  ASSERT_FLOAT_EQ(inst.Out, 1.0F);
  inst.Gain = 5.0F;
  UpdateTo(inst);  // two calls: 1.1 with the old gain, then the new gain from 1.2
  EXPECT_FLOAT_EQ(inst.Out, 1.2F);
  // The new gain adds 5 * 0.1 = 0.5 to 1.2.
  Call(inst);
  EXPECT_FLOAT_EQ(inst.Out, 1.7F);

  // Gain 0 is accepted with a warning: the update counts as done, the block stays Active and the
  // integral is cleared.
  inst.Gain = 0.0F;
  inst.Update = true;
  Call(inst);
  EXPECT_EQ(inst.StatusCode, Code(0x80F0041F));
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_TRUE(inst.UpdateDone);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.State, 0.0);
  // With gain 0 a preset shows in the call of its edge alone and is gone in the next.
  inst.OutPreset = 8.0F;
  inst.PresetOut = true;
  Call(inst);
  EXPECT_EQ(inst.Out, 8.0F);
  for (int k = 0; k < 3; ++k) {
    Call(inst);
    EXPECT_EQ(inst.Out, 0.0F);
  }
}

// K / s in ascending powers of s: numerator 3, denominator 0 + 1 s. Gain 0 empties the numerator
// only; the denominator stays.
TEST(Integrator, PublishesKOverS) {
  CycleTime cycle(kHundredMs);
  KorvanIntegratorInstance inst = Enabled(3.0F, 1.0F);
  Call(inst);
  ExpectRecordHolds(inst.SystemReferenceRecord, {3, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, 0.0F);
  EXPECT_EQ(inst.SystemReference, reinterpret_cast<ADDRESS>(&inst.SystemReferenceRecord));
  inst.Gain = 0.0F;
  UpdateTo(inst);
  ExpectRecordHolds(inst.SystemReferenceRecord, {0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, 0.0F);
}

TEST(Integrator, DisableClearsTheIntegral) {
  CycleTime cycle(kHundredMs);
  KorvanIntegratorInstance inst = Enabled(3.0F, 1.0F);
  for (int k = 0; k < 4; ++k) {
    Call(inst);
  }
  inst.Enable = false;
  Call(inst);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.State, 0.0);
  EXPECT_EQ(inst.SystemReference, 0U);
  EXPECT_FALSE(inst.Active);
  // The integral starts again from 0, so the first call shows 0 and the second 3 * 0.1 = 0.3.
  inst.Enable = true;
  Call(inst);
  EXPECT_EQ(inst.Out, 0.0F);
  Call(inst);
  EXPECT_FLOAT_EQ(inst.Out, 0.3F);
}

// There is no limitation of the integral: it may run to infinity or NaN, but never trap, and a
// disable clears it.
TEST(Integrator, NonFiniteInputsNeitherTrapNorSurviveADisable) {
  CycleTime cycle(kHundredMs);
  for (REAL bad : {std::numeric_limits<REAL>::quiet_NaN(), std::numeric_limits<REAL>::infinity(),
                   std::numeric_limits<REAL>::max()}) {
    // The bad value serves as gain, input and preset at once, so it reaches the integral on each
    // of these ways.
    KorvanIntegratorInstance inst = Enabled(bad, bad);
    inst.OutPreset = bad;
    for (int k = 0; k < 4; ++k) {
      // PresetOut is TRUE at k = 0 and 2 and FALSE between, which gives two edges with plain
      // integration after each.
      inst.PresetOut = k % 2 == 0;
      Call(inst);
    }
    inst.Gain = 0.0F;
    UpdateTo(inst);
    inst.Enable = false;
    Call(inst);
    inst.Gain = 1.0F;
    inst.In = 1.0F;
    inst.PresetOut = false;
    inst.Enable = true;
    Call(inst);
    Call(inst);
    // The second call after the enable shows one step, 1 * 0.1, with nothing of the bad value in
    // it.
    EXPECT_FLOAT_EQ(inst.Out, 0.1F) << bad;
  }
}

TEST(Integrator, SteadyCallsAllocateNothing) {
  CycleTime cycle(kHundredMs);
  KorvanIntegratorInstance inst = Enabled(1.0F, 1.0F);
  Call(inst);
  AllocationCounter counter;
  for (int k = 0; k < 100; ++k) {
    // Held at every third call, so both the frozen and the integrating path are counted.
    inst.Hold = k % 3 == 0;
    Call(inst);
  }
  EXPECT_EQ(counter.HeapAllocations(), 0U);
  EXPECT_EQ(counter.MemoryRequests(), 0U);
}

}  // namespace
}  // namespace korvan::test
