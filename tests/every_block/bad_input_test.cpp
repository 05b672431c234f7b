// Bad input that the fuzz targets (fuzz/) found mishandled, kept here as regressions: each case
// is the shortest call sequence that showed the fault.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/pwm_schedule.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;

// A BOOL input byte other than 0 and 1 reads as TRUE, and the BOOL outputs are still 0 or 1.
TEST(BadInput, PidManualOfAnyNonZeroByteShowsManualActiveAsOne) {
  CycleTime cycle(10000);
  KorvanPIDInstance inst{};
  inst.Gain = 1.0F;
  inst.MinOut = -10.0F;
  inst.MaxOut = 10.0F;
  inst.ManualOut = 4.0F;
  inst.Manual = 255;
  inst.Enable = 1;
  KorvanPID(&inst);
  EXPECT_EQ(inst.Out, 4.0F);
  EXPECT_EQ(inst.ManualActive, 1);
}

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();

// The difference quotient's memory is stored while the set is refused too: a NaN In then must
// not reach it, or the first quotient after a valid update is NaN.
TEST(BadInput, Dt1RefusedWhileInIsNaNDifferentiatesFromTheLastFiniteIn) {
  CycleTime cycle(10000);
  KorvanDT1Instance inst{};
  inst.Gain = 1.0F;
  inst.TimeConstant = -1.0F;
  inst.Enable = 1;
  inst.In = 2.0F;
  KorvanDT1(&inst);
  inst.In = kNaN;
  KorvanDT1(&inst);
  ASSERT_EQ(inst.InOld, 2.0F);
  inst.TimeConstant = 0.0F;
  inst.Update = 1;
  inst.In = 3.0F;
  KorvanDT1(&inst);
  EXPECT_EQ(inst.Out, 100.0F);  // (3 - 2) / 0.01
}

// A take-over reads the measurement as the previous one of the rest window's line.
TEST(BadInput, StepTunerTakingItsSetOnANaNKeepsItsPreviousValue) {
  CycleTime cycle(10000);
  KorvanStepTuningInstance inst{};
  inst.SettlingTime = 1.0F;
  inst.StepHeight = 10.0F;
  inst.Enable = 1;
  inst.Start = 1;
  inst.ActValue = kNaN;
  KorvanStepTuning(&inst);
  EXPECT_EQ(inst.StatusCode, korvan::kWarnInputNotFinite);
  EXPECT_EQ(inst.PrevActValue, 0.0F);
}

// No power limit over powers whose sum is beyond the REAL range: the factor is 1, not NaN.
TEST(BadInput, PwmScheduleWithoutPowerLimitOverHugePowersKeepsAFactor) {
  CycleTime cycle(10000);
  korvan::test::Schedule schedule({100.0F, 100.0F}, {3e38F, 3e38F});
  schedule.inst.MaxPower = kInf;
  schedule.inst.EnablePowerLimitation = 1;
  schedule.Run(3);
  EXPECT_EQ(schedule.inst.LimitationFactor, 1.0F);
  EXPECT_TRUE(schedule.Output(0));
}

// Relay levels near the REAL range at a long cycle: a span beyond it is refused, and the sum for
// the mean output stops where REAL cannot carry it.
TEST(BadInput, OscillationTunerWithHugeLevelsKeepsItsMeanOutputANumber) {
  CycleTime cycle(4294967295U);
  KorvanOscillationTuningInstance inst{};
  inst.SetValue = 100.0F;
  inst.MinOut = -2.6e36F;
  inst.MaxOut = 3.4e38F;
  inst.Enable = 1;
  KorvanOscillationTuning(&inst);
  EXPECT_EQ(inst.StatusCode, korvan::kErrParameterNotFinite);

  inst.MinOut = -1e36F;
  inst.MaxOut = 3e38F;
  inst.Update = 1;
  inst.Start = 1;
  bool summed = false;
  for (int n = 0; n < 4000 && !summed; ++n) {
    inst.ActValue = n % 40 < 20 ? 1.7e38F : -1.3e36F;
    KorvanOscillationTuning(&inst);
    ASSERT_FALSE(std::isnan(inst.MeanOut)) << "call " << n;
    ASSERT_FALSE(std::isnan(inst.Out)) << "call " << n;
    ASSERT_TRUE(std::isfinite(inst.OutSum)) << "call " << n;
    summed = n > 40 && inst.CycleIndex == 3;
  }
  EXPECT_TRUE(summed);  // the last recorded cycle, whose outputs are summed, was reached
}

}  // namespace
