// The PWM schedule. Period 0.1 s and cycle 0.01 s unless a case
// says otherwise: ten calls per period, one letter per call in the patterns.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "frame/status.hpp"
#include "host/korvan_host.hpp"
#include "korvan.h"
#include "tests/support/pwm_schedule.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;
using korvan::test::Schedule;
using Patterns = std::vector<std::string>;

constexpr UDINT kCycle = 10000;  // us
constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();

// ---- Channel count ----------------------------------------------------------------------------

struct CountCase {
  const char* name;
  UINT channels;
  bool accepted;
};

class ChannelCount : public testing::TestWithParam<CountCase> {};

TEST_P(ChannelCount, OneToFiveHundred) {
  const CountCase& c = GetParam();
  CycleTime cycle(kCycle);
  const auto before = korvan::host::Memory();
  Schedule s(std::vector<REAL>(c.channels > 500 ? 501 : 500, 50.0F));
  s.inst.NumberOfChannels = c.channels;
  s.Call();
  const auto after = korvan::host::Memory();
  if (c.accepted) {
    EXPECT_TRUE(s.inst.Active);
    EXPECT_EQ(after.outstandingBlocks - before.outstandingBlocks, 4U);
    EXPECT_EQ(after.outstandingBytes - before.outstandingBytes, 25U * c.channels);
    return;
  }
  EXPECT_EQ(s.inst.StatusCode, korvan::kErrChannelCount);
  EXPECT_TRUE(s.inst.Error);
  EXPECT_FALSE(s.inst.Active);
  EXPECT_EQ(after.requests, before.requests);
  s.inst.NumberOfChannels = 10;  // no new attempt before Enable falls
  s.inst.Update = true;
  s.Call();
  EXPECT_EQ(s.inst.StatusCode, korvan::kErrChannelCount);
  EXPECT_EQ(s.inst.PulseOutAddress, 0U);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelCount,
                         testing::Values(CountCase{"None", 0, false},
                                         CountCase{"FiveHundredAndOne", 501, false},
                                         CountCase{"FiveHundred", 500, true},
                                         CountCase{"One", 1, true}),
                         korvan::test::CaseName{});

// ---- Update parameters ------------------------------------------------------------------------

struct UpdateFault {
  const char* name;
  REAL period;
  REAL minPulse;
  REAL minPause;
  DINT mode;
  DINT error;
  DINT warning;
};

void SetTiming(KorvanPWMScheduleInstance& inst, const UpdateFault& f) {
  inst.Period = f.period;
  inst.MinPulseWidth = f.minPulse;
  inst.MinPauseWidth = f.minPause;
  inst.Mode = f.mode;
}

class UpdateFaults : public testing::TestWithParam<UpdateFault> {};

TEST_P(UpdateFaults, ErrorWithoutAValidSetWarningWhileRunning) {
  const UpdateFault& f = GetParam();
  CycleTime cycle(kCycle);

  Schedule refused({30.0F});
  SetTiming(refused.inst, f);
  refused.Call();
  EXPECT_EQ(refused.inst.StatusCode, f.error);
  EXPECT_TRUE(refused.inst.Error);
  EXPECT_FALSE(refused.inst.Active);
  EXPECT_EQ(refused.inst.PulseOutAddress, 0U);  // no cyclic step
  SetTiming(refused.inst, {"", 0.1F, 0.0F, 0.0F, 0, 0, 0});
  refused.inst.Update = true;
  EXPECT_EQ(refused.Run(3), Patterns{"HHH"});
  EXPECT_TRUE(refused.inst.Active);
  EXPECT_EQ(refused.inst.StatusCode, 0);
  EXPECT_TRUE(refused.inst.UpdateDone);

  Schedule running({30.0F});
  EXPECT_EQ(running.Run(5), Patterns{"HHHLL"});
  SetTiming(running.inst, f);
  running.inst.Update = true;
  EXPECT_EQ(running.Run(10), Patterns{"LLLLLHHHLL"});  // the old period goes on
  EXPECT_EQ(running.inst.StatusCode, f.warning);
  EXPECT_TRUE(running.inst.Active);
  EXPECT_FALSE(running.inst.Error);
  EXPECT_FALSE(running.inst.UpdateDone);
}

// Times that are not numbers, and periods too long for the layout arithmetic, are refused with
// the code of the check they fail as NaN: they would otherwise be taken and switch outputs on.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFaults,
    testing::Values(
        UpdateFault{"PeriodOfOneCycle", 0.01F, 0.0F, 0.0F, 0, korvan::kErrPeriodTooShort,
                    korvan::kWarnPeriodTooShort},
        UpdateFault{"PeriodNotANumber", kNaN, 0.0F, 0.0F, 0, korvan::kErrPeriodTooShort,
                    korvan::kWarnPeriodTooShort},
        UpdateFault{"PeriodInfinite", kInf, 0.0F, 0.0F, 0, korvan::kErrPeriodTooShort,
                    korvan::kWarnPeriodTooShort},
        UpdateFault{"PeriodTooLongToLayOut", 1e32F, 0.0F, 0.0F, 0, korvan::kErrPeriodTooShort,
                    korvan::kWarnPeriodTooShort},
        UpdateFault{"MinPulseEqualToPeriod", 0.1F, 0.1F, 0.0F, 0,
                    korvan::kErrMinPulseNotBelowPeriod, korvan::kWarnMinPulseNotBelowPeriod},
        UpdateFault{"MinPulseNotANumber", 0.1F, kNaN, 0.0F, 0, korvan::kErrMinPulseNotBelowPeriod,
                    korvan::kWarnMinPulseNotBelowPeriod},
        UpdateFault{"MinPulseBelowOneCycle", 0.1F, 0.005F, 0.0F, 0, korvan::kErrMinPulseTooShort,
                    korvan::kWarnMinPulseTooShort},
        UpdateFault{"MinPulseNegative", 0.1F, -0.02F, 0.0F, 0, korvan::kErrMinPulseTooShort,
                    korvan::kWarnMinPulseTooShort},
        UpdateFault{"MinPulseNegativeBeyondTicks", 0.1F, -3.4e38F, 0.0F, 0,
                    korvan::kErrMinPulseTooShort, korvan::kWarnMinPulseTooShort},
        UpdateFault{"MinPauseEqualToPeriod", 0.1F, 0.0F, 0.1F, 0,
                    korvan::kErrMinPauseNotBelowPeriod, korvan::kWarnMinPauseNotBelowPeriod},
        UpdateFault{"MinPauseNotANumber", 0.1F, 0.0F, kNaN, 0, korvan::kErrMinPauseNotBelowPeriod,
                    korvan::kWarnMinPauseNotBelowPeriod},
        UpdateFault{"MinPauseBelowOneCycle", 0.1F, 0.0F, 0.005F, 0, korvan::kErrMinPauseTooShort,
                    korvan::kWarnMinPauseTooShort},
        UpdateFault{"MinPauseNegative", 0.1F, 0.0F, -0.02F, 0, korvan::kErrMinPauseTooShort,
                    korvan::kWarnMinPauseTooShort},
        UpdateFault{"ModeTwo", 0.1F, 0.0F, 0.0F, 2, korvan::kErrModeInvalid,
                    korvan::kWarnModeInvalid},
        UpdateFault{"PeriodCheckedBeforeMode", 0.005F, 0.0F, 0.0F, -1, korvan::kErrPeriodTooShort,
                    korvan::kWarnPeriodTooShort}),
    korvan::test::CaseName{});

// An accepted set restarts the period in the same call from a cleared layout.
TEST(PWMSchedule, AcceptedUpdateRestartsThePeriod) {
  CycleTime cycle(kCycle);
  Schedule s({30.0F});
  EXPECT_EQ(s.Run(5), Patterns{"HHHLL"});
  s.inst.Period = 0.2F;
  s.inst.Update = true;
  EXPECT_EQ(s.Run(22), Patterns{"HHHHHHLLLLLLLLLLLLLLHH"});
}

// The outputs are cleared by the take-over even when the step then stops at a missing array.
TEST(PWMSchedule, AcceptedUpdateClearsTheOutputs) {
  CycleTime cycle(kCycle);
  Schedule s({30.0F, 100.0F});
  EXPECT_EQ(s.Run(2), (Patterns{"HH", "HH"}));
  s.inst.DutyCycleAddress = 0;
  s.inst.Update = true;
  EXPECT_EQ(s.Run(1), (Patterns{"L", "L"}));
  EXPECT_EQ(s.inst.StatusCode, korvan::kErrDutyCycleArrayMissing);
}

// A period that is not a whole number of cycles lasts the next whole number: the timer is set
// back to zero, not reduced by the period.
TEST(PWMSchedule, PeriodRoundsUpToWholeCycles) {
  CycleTime cycle(kCycle);
  Schedule s({50.0F});
  s.inst.Period = 0.085F;
  EXPECT_EQ(s.Run(27), Patterns{"HHHHHLLLLHHHHHLLLLHHHHHLLLL"});
}

// ---- Demand limiting --------------------------------------------------------------------------

struct DemandCase {
  const char* name;
  REAL demand;
  REAL minPulse;
  REAL minPause;
  REAL duty;
  const char* pattern;
};

class Demands : public testing::TestWithParam<DemandCase> {};

TEST_P(Demands, LimitedToMinimumPulseAndPause) {
  const DemandCase& c = GetParam();
  CycleTime cycle(kCycle);
  Schedule s({c.demand});
  s.inst.MinPulseWidth = c.minPulse;
  s.inst.MinPauseWidth = c.minPause;
  EXPECT_EQ(s.Run(10), Patterns{c.pattern});
  EXPECT_FLOAT_EQ(s.Duty(0), c.duty);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Demands,
    testing::Values(DemandCase{"BelowMinPulseRaised", 5.0F, 0.02F, 0.0F, 20.0F, "HHLLLLLLLL"},
                    DemandCase{"AboveMinPauseCut", 95.0F, 0.0F, 0.02F, 80.0F, "HHHHHHHHLL"},
                    DemandCase{"FullStaysOn", 100.0F, 0.02F, 0.02F, 100.0F, "HHHHHHHHHH"},
                    DemandCase{"AboveFullStaysOn", 150.0F, 0.0F, 0.0F, 100.0F, "HHHHHHHHHH"},
                    DemandCase{"NegativeStaysOff", -3.0F, 0.02F, 0.0F, 0.0F, "LLLLLLLLLL"},
                    DemandCase{"NotANumberStaysOff", kNaN, 0.02F, 0.0F, 0.0F, "LLLLLLLLLL"},
                    DemandCase{"PlusInfinityStaysOn", kInf, 0.0F, 0.0F, 100.0F, "HHHHHHHHHH"},
                    DemandCase{"MinusInfinityStaysOff", -kInf, 0.0F, 0.0F, 0.0F, "LLLLLLLLLL"}),
    korvan::test::CaseName{});

// Demands are read at the period start only.
TEST(PWMSchedule, DemandsActAtThePeriodStart) {
  CycleTime cycle(kCycle);
  Schedule s({20.0F});
  EXPECT_EQ(s.Run(3), Patterns{"HHL"});
  s.demands[0] = 100.0F;
  EXPECT_EQ(s.Run(9), Patterns{"LLLLLLLHH"});
}

// ---- Power limitation -------------------------------------------------------------------------

struct PowerCase {
  const char* name;
  REAL minPulse;
  REAL maxPower;
  REAL power;  // of every channel
  bool limitation;
  std::vector<REAL> demands;
  std::vector<REAL> duties;
  REAL required;
  REAL factor;
  REAL total;
  bool limited;
  Patterns patterns;
};

class Power : public testing::TestWithParam<PowerCase> {};

TEST_P(Power, ScalesTheDutyCyclesToTheLimit) {
  const PowerCase& c = GetParam();
  CycleTime cycle(kCycle);
  Schedule s(c.demands, std::vector<REAL>(c.demands.size(), c.power));
  s.inst.MinPulseWidth = c.minPulse;
  s.inst.MaxPower = c.maxPower;
  s.inst.EnablePowerLimitation = c.limitation;
  EXPECT_EQ(s.Run(10), c.patterns);
  for (std::size_t i = 0; i < c.duties.size(); ++i) {
    EXPECT_FLOAT_EQ(s.Duty(i), c.duties[i]) << "channel " << i;
  }
  EXPECT_FLOAT_EQ(s.inst.RequiredPower, c.required);
  EXPECT_FLOAT_EQ(s.inst.LimitationFactor, c.factor);
  EXPECT_FLOAT_EQ(s.inst.TotalPower, c.total);
  EXPECT_EQ(s.inst.PowerLimited, c.limited);
  EXPECT_EQ(s.inst.PowerLimitationActive, c.limitation);
  EXPECT_TRUE(s.inst.Active);
  EXPECT_EQ(s.inst.StatusCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Power,
    testing::Values(
        // Factor 1500 / 1800; channel 1 does not fit behind channel 0 and moves to the end.
        PowerCase{"ThreeChannelsScaledDown",
                  0.0F,
                  1500.0F,
                  1000.0F,
                  true,
                  {80.0F, 60.0F, 40.0F},
                  {200.0F / 3.0F, 50.0F, 100.0F / 3.0F},
                  1800.0F,
                  1500.0F / 1800.0F,
                  1500.0F,
                  true,
                  {"HHHHHHHLLL", "LLLLLHHHHH", "HHHHLLLLLL"}},
        // 15 % is raised to the minimum of 20 % first; scaled by 900 / 1600 it becomes 11.25 %,
        // below the minimum, and is dropped.
        PowerCase{"ScaledPulseBelowTheMinimumDropped",
                  0.02F,
                  900.0F,
                  1000.0F,
                  true,
                  {80.0F, 60.0F, 15.0F},
                  {45.0F, 33.75F, 0.0F},
                  1600.0F,
                  0.5625F,
                  787.5F,
                  true,
                  {"HHHHHLLLLL", "LLLLLHHHLL", "LLLLLLLLLL"}},
        PowerCase{"WithinTheLimit",
                  0.0F,
                  2000.0F,
                  1000.0F,
                  true,
                  {80.0F, 60.0F, 40.0F},
                  {80.0F, 60.0F, 40.0F},
                  1800.0F,
                  1.0F,
                  1800.0F,
                  false,
                  {"HHHHHHHHLL", "LLLLHHHHHH", "HHHHLLLLLL"}},
        PowerCase{"LimitationOff",
                  0.0F,
                  1500.0F,
                  1000.0F,
                  false,
                  {80.0F, 60.0F, 40.0F},
                  {80.0F, 60.0F, 40.0F},
                  0.0F,
                  0.0F,
                  0.0F,
                  false,
                  {"HHHHHHHHLL", "LLLLHHHHHH", "HHHHLLLLLL"}},
        // Overflowing power sums scale everything to 0 rather than exceed the limit.
        PowerCase{"HugePowersDropEverything",
                  0.0F,
                  1500.0F,
                  3e38F,
                  true,
                  {80.0F, 60.0F},
                  {0.0F, 0.0F},
                  kInf,
                  0.0F,
                  0.0F,
                  true,
                  {"LLLLLLLLLL", "LLLLLLLLLL"}}),
    korvan::test::CaseName{});

struct PowerFault {
  const char* name;
  void (*spoil)(Schedule&);
  DINT warning;
};

class PowerFaults : public testing::TestWithParam<PowerFault> {};

// Refused power parameters are warnings: pulses go on, without limitation if no valid set was
// taken before, else with the set taken before.
TEST_P(PowerFaults, WarnAndGoOnWithThePreviousSet) {
  const PowerFault& f = GetParam();
  CycleTime cycle(kCycle);
  Schedule fresh({80.0F, 60.0F, 40.0F});
  fresh.inst.MaxPower = 1500.0F;
  fresh.Call();
  f.spoil(fresh);
  fresh.inst.EnablePowerLimitation = true;
  fresh.Call();
  EXPECT_EQ(fresh.inst.StatusCode, f.warning);
  EXPECT_TRUE(fresh.inst.Active);
  EXPECT_FALSE(fresh.inst.Error);
  fresh.Run(9);  // the next period starts
  EXPECT_FALSE(fresh.inst.PowerLimitationActive);
  EXPECT_EQ(fresh.Duty(0), 80.0F);
  fresh.inst.EnablePowerLimitation = false;  // the falling edge clears the warning
  fresh.Call();
  EXPECT_EQ(fresh.inst.StatusCode, 0);
  EXPECT_TRUE(fresh.inst.Active);

  Schedule taken({80.0F, 60.0F, 40.0F}, {1000.0F, 1000.0F, 1000.0F});
  taken.inst.MaxPower = 1500.0F;
  taken.inst.EnablePowerLimitation = true;
  taken.Run(10);
  taken.inst.EnablePowerLimitation = false;
  taken.Call();
  f.spoil(taken);
  taken.inst.EnablePowerLimitation = true;
  taken.Call();
  EXPECT_EQ(taken.inst.StatusCode, f.warning);
  taken.Run(9);  // the next period starts
  EXPECT_TRUE(taken.inst.PowerLimitationActive);
  EXPECT_TRUE(taken.inst.PowerLimited);
  EXPECT_FLOAT_EQ(taken.inst.TotalPower, 1500.0F);
}

// Channel powers that are not finite numbers are refused like those not above 0: the sums would
// not be numbers and the limitation would not act while showing active.
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerFaults,
    testing::Values(PowerFault{"NoPowerArray", [](Schedule& s) { s.inst.PowerAddress = 0; },
                               korvan::kWarnPowerArrayMissing},
                    PowerFault{"MaxPowerZero", [](Schedule& s) { s.inst.MaxPower = 0.0F; },
                               korvan::kWarnMaxPowerNotPositive},
                    PowerFault{"MaxPowerNotANumber", [](Schedule& s) { s.inst.MaxPower = kNaN; },
                               korvan::kWarnMaxPowerNotPositive},
                    PowerFault{"ArrayCheckedBeforeMaxPower",
                               [](Schedule& s) {
                                 s.inst.PowerAddress = 0;
                                 s.inst.MaxPower = -1.0F;
                               },
                               korvan::kWarnPowerArrayMissing},
                    PowerFault{"OneChannelPowerZero", [](Schedule& s) { s.powers[2] = 0.0F; },
                               korvan::kWarnChannelPowerNotPositive},
                    PowerFault{"OneChannelPowerNotANumber", [](Schedule& s) { s.powers[1] = kNaN; },
                               korvan::kWarnChannelPowerNotPositive},
                    PowerFault{"OneChannelPowerInfinite", [](Schedule& s) { s.powers[0] = kInf; },
                               korvan::kWarnChannelPowerNotPositive}),
    korvan::test::CaseName{});

// The power inputs are copied at the rising edge; later changes wait for the next one.
TEST(PWMSchedule, PowerInputsActFromTheRisingEdgeOnly) {
  CycleTime cycle(kCycle);
  Schedule s({80.0F, 60.0F, 40.0F});
  s.inst.MaxPower = 1500.0F;
  s.inst.EnablePowerLimitation = true;
  s.Call();
  s.inst.MaxPower = 600.0F;
  s.powers[0] = 1.0F;
  s.Run(10);
  EXPECT_FLOAT_EQ(s.inst.TotalPower, 1500.0F);
  s.inst.EnablePowerLimitation = false;
  s.Call();
  s.inst.EnablePowerLimitation = true;
  s.Run(10);
  EXPECT_FLOAT_EQ(s.inst.RequiredPower, 1000.0F + 0.8F);
  EXPECT_FLOAT_EQ(s.inst.TotalPower, 600.0F);
}

// A rising edge in a call without cyclic step, or in one that ends at the missing demand array,
// is consumed: the limitation stays off until the input is switched off and on again.
TEST(PWMSchedule, PowerEdgeWithoutCyclicStepIsConsumed) {
  CycleTime cycle(kCycle);
  for (const bool refusedPeriod : {true, false}) {
    Schedule s({80.0F, 60.0F, 40.0F});
    s.inst.MaxPower = 1500.0F;
    s.inst.EnablePowerLimitation = true;
    if (refusedPeriod) {
      s.inst.Period = 0.0F;
    } else {
      s.inst.DutyCycleAddress = 0;
    }
    s.Call();
    ASSERT_TRUE(s.inst.Error);
    s.inst.Period = 0.1F;
    s.inst.DutyCycleAddress = reinterpret_cast<ADDRESS>(s.demands.data());
    s.inst.Update = true;
    s.Run(10);
    EXPECT_FALSE(s.inst.PowerLimitationActive) << refusedPeriod;
    EXPECT_EQ(s.Duty(0), 80.0F);
    s.inst.EnablePowerLimitation = false;
    s.Call();
    s.inst.EnablePowerLimitation = true;
    s.Run(10);
    EXPECT_TRUE(s.inst.PowerLimitationActive);
    EXPECT_FLOAT_EQ(s.inst.TotalPower, 1500.0F);
  }
}

// The outputs tell what the last period start did: they keep their values until the next one.
TEST(PWMSchedule, LimitationOffActsAtTheNextPeriodStart) {
  CycleTime cycle(kCycle);
  Schedule s({80.0F, 60.0F, 40.0F});
  s.inst.MaxPower = 1500.0F;
  s.inst.EnablePowerLimitation = true;
  s.Run(5);
  s.inst.EnablePowerLimitation = false;
  s.Run(5);
  EXPECT_TRUE(s.inst.PowerLimitationActive);
  EXPECT_FLOAT_EQ(s.inst.TotalPower, 1500.0F);
  s.Call();
  EXPECT_FALSE(s.inst.PowerLimitationActive);
  EXPECT_FALSE(s.inst.PowerLimited);
  EXPECT_EQ(s.inst.TotalPower, 0.0F);
  EXPECT_EQ(s.inst.RequiredPower, 0.0F);
  EXPECT_EQ(s.Duty(0), 80.0F);
}

// ---- Missing demand array ---------------------------------------------------------------------

TEST(PWMSchedule, MissingDemandArrayAtEnableIsAnErrorThatClearsItself) {
  CycleTime cycle(kCycle);
  Schedule s({30.0F});
  s.inst.DutyCycleAddress = 0;
  EXPECT_EQ(s.Run(3), Patterns{"---"});  // nothing published
  EXPECT_EQ(s.inst.StatusCode, korvan::kErrDutyCycleArrayMissing);
  EXPECT_TRUE(s.inst.Error);
  EXPECT_FALSE(s.inst.Active);
  s.inst.DutyCycleAddress = reinterpret_cast<ADDRESS>(s.demands.data());
  EXPECT_EQ(s.Run(4), Patterns{"HHHL"});  // the first period starts now
  EXPECT_EQ(s.inst.StatusCode, 0);
  EXPECT_TRUE(s.inst.Active);
  EXPECT_FALSE(s.inst.Error);
}

TEST(PWMSchedule, MissingDemandArrayWhileRunningFreezesOutputsAndTimer) {
  CycleTime cycle(kCycle);
  Schedule s({30.0F});
  EXPECT_EQ(s.Run(3), Patterns{"HHH"});
  s.inst.DutyCycleAddress = 0;
  for (int call = 0; call < 4; ++call) {
    s.Call();
    EXPECT_EQ(s.inst.StatusCode, korvan::kErrDutyCycleArrayMissing);
    EXPECT_TRUE(s.Output(0));
  }
  s.inst.DutyCycleAddress = reinterpret_cast<ADDRESS>(s.demands.data());
  EXPECT_EQ(s.Run(10), Patterns{"LLLLLLLHHH"});
  EXPECT_EQ(s.inst.StatusCode, 0);
}

// A standing warning is no error of the demand array and stays.
TEST(PWMSchedule, DemandArrayRecoveryClearsOnlyItsOwnCode) {
  CycleTime cycle(kCycle);
  Schedule s({30.0F});
  s.Call();
  s.inst.Mode = 5;
  s.inst.Update = true;
  s.Call();
  ASSERT_EQ(s.inst.StatusCode, korvan::kWarnModeInvalid);
  s.Call();
  EXPECT_EQ(s.inst.StatusCode, korvan::kWarnModeInvalid);
}

}  // namespace
