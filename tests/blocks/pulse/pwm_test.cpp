// The PWM block: pulse patterns, the residual carry over long runs, refused parameter sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/pulse_patterns.hpp"
#include "tests/support/refused_sets.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;
using korvan::test::Expand;
using korvan::test::Held;
using korvan::test::Hold;
using korvan::test::Letter;

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();

struct PwmParameters {
  DINT mode = 0;
  REAL minPulse = 0.0F;
  REAL period = 0.1F;
};

KorvanPWMInstance Pwm(const PwmParameters& p) {
  KorvanPWMInstance inst{};
  inst.Mode = p.mode;
  inst.MinPulseWidth = p.minPulse;
  inst.Period = p.period;
  inst.Enable = true;
  return inst;
}

void SetParameters(KorvanPWMInstance* inst, const PwmParameters& p) {
  inst->Mode = p.mode;
  inst->MinPulseWidth = p.minPulse;
  inst->Period = p.period;
}

// One letter per call, the duty cycle of each call taken from `duty`.
std::string Drive(KorvanPWMInstance* inst, const std::vector<REAL>& duty) {
  std::string pattern;
  for (REAL d : duty) {
    inst->DutyCycle = d;
    KorvanPWM(inst);
    pattern += Letter(inst->PulseOut);
  }
  return pattern;
}

std::string Drive(KorvanPWMInstance* inst, REAL duty, int calls) {
  return Drive(inst, std::vector<REAL>(static_cast<std::size_t>(calls), duty));
}

// ---- Patterns at a cycle of 0.01 s ------------------------------------------------------------

struct PatternCase {
  const char* name;
  PwmParameters parameters;
  std::vector<Hold> duty;
  const char* expected;  // one group per period
  int updateAt = -1;     // call in which Update rises, with the same parameters
};

class PwmPatterns : public testing::TestWithParam<PatternCase> {};

TEST_P(PwmPatterns, GivesThePattern) {
  const PatternCase& c = GetParam();
  CycleTime cycle(10000);
  KorvanPWMInstance inst = Pwm(c.parameters);
  const std::vector<REAL> duty = korvan::test::Sequence(c.duty);
  std::string pattern;
  // The demand is read at each period start; one that is not finite is shown for its period.
  const bool finite =
      std::all_of(duty.begin(), duty.end(), [](REAL d) { return std::isfinite(d); });
  for (std::size_t i = 0; i < duty.size(); ++i) {
    inst.Update = static_cast<int>(i) == c.updateAt;
    pattern += Drive(&inst, {duty[i]});
    if (finite || inst.StatusCode != korvan::kWarnInputNotFinite) {
      ASSERT_EQ(inst.StatusCode, 0);
    }
  }
  EXPECT_EQ(pattern, Expand(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PwmPatterns,
    testing::Values(
        // The carry alternates 3 and 2 cycles for 2.5; centred, both start after half the pause.
        PatternCase{"Start25", {}, {{40, 25.0F}}, "HHHL7 HHL8 HHHL7 HHL8"},
        PatternCase{"Centred25", {1}, {{40, 25.0F}}, "L4HHHL3 L4HHL4 L4HHHL3 L4HHL4"},
        PatternCase{"Start45", {}, {{30, 45.0F}}, "H5L5 H4L6 H5L5"},
        PatternCase{"Centred45", {1}, {{30, 45.0F}}, "L3H5L2 L3H4L3 L3H5L2"},
        // Limited to the minimum pulse (20 %) and the minimum pause (80 %); the carry is dropped
        // in every period because the demand differs from the limited value.
        PatternCase{"MinPulseRaises5To20", {0, 0.02F}, {{30, 5.0F}}, "HHL8 HHL8 HHL8"},
        PatternCase{"MinPauseLowers95To80", {0, 0.02F}, {{30, 95.0F}}, "H8LL H8LL H8LL"},
        PatternCase{"MinPulseAboveHalfPeriodGivesDmin", {0, 0.06F}, {{20, 30.0F}}, "H6L4 H6L4"},
        PatternCase{"CentredMinPulseAboveHalfPeriod", {1, 0.06F}, {{20, 30.0F}}, "LLH6LL LLH6LL"},
        PatternCase{"Full", {}, {{25, 100.0F}}, "H25"},
        PatternCase{"FullCentred", {1}, {{25, 100.0F}}, "H25"},
        PatternCase{"AboveFull", {1}, {{25, 1e30F}}, "H25"},
        PatternCase{"Zero", {}, {{25, 0.0F}}, "L25"},
        PatternCase{"ZeroCentred", {1}, {{25, 0.0F}}, "L25"},
        PatternCase{"Negative", {}, {{25, -kInf}}, "L25"},
        // 1050 ticks last 11 calls; the residual of -0.75, -0.5, -0.25, 0 cycles is carried.
        PatternCase{
            "PeriodNotAMultiple", {0, 0.0F, 0.105F}, {{55, 50.0F}}, "H6L5 H5L6 H5L6 H5L6 H6L5"},
        PatternCase{"FullWithPeriodNotAMultiple", {1, 0.0F, 0.105F}, {{33, 100.0F}}, "H33"},
        // The change in the second period acts at the third, with the carry dropped.
        PatternCase{"DutyChangeActsAtTheNextPeriod",
                    {},
                    {{15, 25.0F}, {35, 35.0F}},
                    "HHHL7 HHL8 H4L6 HHHL7 H4L6"},
        // An accepted Update abandons the period in its call and starts a new one, no carry.
        PatternCase{"UpdateStartsANewPeriod", {}, {{24, 25.0F}}, "HHHL HHHL7 HHL8", 4},
        // NaN is taken as 0 %: no pulse, from the next period start on.
        PatternCase{"NaNIsOff", {}, {{20, kNaN}}, "L20"},
        PatternCase{"NaNIsOffCentred", {1}, {{20, kNaN}}, "L20"},
        PatternCase{"NaNWhileRunning",
                    {1},
                    {{15, 25.0F}, {20, kNaN}, {15, 25.0F}},
                    "L4HHHL3 L4HHL4 L10 L10 L4HHHL3"}),
    korvan::test::CaseName{});

// ---- Long runs: the carry keeps the mean on-time ----------------------------------------------

struct LongRunCase {
  const char* name;
  DINT mode;
  REAL period;
  UDINT cycleMicroseconds;
  int callsPerPeriod;  // the smallest whole number of cycles that reaches the period
};

class PwmLongRun : public testing::TestWithParam<LongRunCase> {};

// Over 1000 periods the total on-time is 1000 x Period x DutyCycle / 100 within one cycle, for
// every demand that needs no limiting.
TEST_P(PwmLongRun, DeliversTheDemandedOnTime) {
  const LongRunCase& c = GetParam();
  CycleTime cycle(c.cycleMicroseconds);
  const double cycleSeconds = c.cycleMicroseconds / 1e6;
  constexpr int kPeriods = 1000;
  for (REAL duty : {12.5F, 25.0F, 33.3F, 50.0F, 61.7F, 87.0F}) {
    KorvanPWMInstance inst = Pwm({c.mode, 0.0F, c.period});
    const std::string pattern = Drive(&inst, duty, kPeriods * c.callsPerPeriod);
    const double onTime =
        static_cast<double>(std::count(pattern.begin(), pattern.end(), 'H')) * cycleSeconds;
    // The period is stretched to whole cycles, but its on-time is planned from Period.
    const double demanded = kPeriods * static_cast<double>(c.period) * duty / 100.0;
    EXPECT_NEAR(onTime, demanded, cycleSeconds) << "duty " << duty;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PwmLongRun,
                         testing::Values(LongRunCase{"Start", 0, 0.1F, 10000, 10},
                                         LongRunCase{"Centred", 1, 0.1F, 10000, 10},
                                         LongRunCase{"StartStretched", 0, 0.105F, 10000, 11},
                                         LongRunCase{"CentredStretched", 1, 0.105F, 10000, 11},
                                         LongRunCase{"StartThirds", 0, 0.1F, 3000, 34},
                                         LongRunCase{"CentredThirds", 1, 0.1F, 3000, 34}),
                         korvan::test::CaseName{});

// ---- Refused parameter sets -------------------------------------------------------------------

using RefusedCase = korvan::test::RefusedCase<PwmParameters>;

struct PwmUnderTest {
  using Record = KorvanPWMInstance;
  using Parameters = PwmParameters;
  static Record Enabled(const Parameters& p) { return Pwm(p); }
  static void Write(Record* inst, const Parameters& p) { SetParameters(inst, p); }
  static std::string Run(Record* inst, const std::vector<REAL>& in) { return Drive(inst, in); }
};

class PwmRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(PwmRefused, ErrorAtEnable) {
  CycleTime cycle(10000);
  korvan::test::ExpectRefusedAtEnable<PwmUnderTest>(GetParam(), Held(50.0F, 10), Expand("L10"));
}

// The refused Update leaves the running pulse train exactly as it would have gone on.
TEST_P(PwmRefused, WarningWhileRunningAndTheTrainGoesOn) {
  CycleTime cycle(10000);
  korvan::test::ExpectRunGoesOnAfterARefusedUpdate<PwmUnderTest>(GetParam(), {1}, Held(45.0F, 15),
                                                                 Held(45.0F, 45));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PwmRefused,
    testing::Values(RefusedCase{"PeriodEqualsCycle",
                                {0, 0.0F, 0.01F},
                                korvan::kErrPeriodTooShort,
                                korvan::kWarnPeriodTooShort},
                    RefusedCase{"PeriodNegative",
                                {0, 0.0F, -1.0F},
                                korvan::kErrPeriodTooShort,
                                korvan::kWarnPeriodTooShort},
                    RefusedCase{"MinPulseEqualsPeriod",
                                {0, 0.1F},
                                korvan::kErrMinPulseNotBelowPeriod,
                                korvan::kWarnMinPulseNotBelowPeriod},
                    RefusedCase{"MinPulseBelowCycle",
                                {0, 0.005F},
                                korvan::kErrMinPulseTooShort,
                                korvan::kWarnMinPulseTooShort},
                    RefusedCase{"MinPulseNegative",
                                {0, -0.02F},
                                korvan::kErrMinPulseTooShort,
                                korvan::kWarnMinPulseTooShort},
                    // -inf ticks, were it taken.
                    RefusedCase{"MinPulseNegativeBeyondTicks",
                                {0, -3.4e38F},
                                korvan::kErrMinPulseTooShort,
                                korvan::kWarnMinPulseTooShort},
                    RefusedCase{"ModeTwo", {2}, korvan::kErrModeInvalid, korvan::kWarnModeInvalid},
                    RefusedCase{
                        "ModeNegative", {-1}, korvan::kErrModeInvalid, korvan::kWarnModeInvalid},
                    // The checks run in order: the first failing one reports.
                    RefusedCase{"PeriodBeforeMinPulse",
                                {2, 0.5F, 0.01F},
                                korvan::kErrPeriodTooShort,
                                korvan::kWarnPeriodTooShort},
                    RefusedCase{"MinPulseBeforeMode",
                                {2, 0.2F},
                                korvan::kErrMinPulseNotBelowPeriod,
                                korvan::kWarnMinPulseNotBelowPeriod},
                    RefusedCase{"MinPulseBelowCycleBeforeMode",
                                {7, 0.005F},
                                korvan::kErrMinPulseTooShort,
                                korvan::kWarnMinPulseTooShort}),
    korvan::test::CaseName{});

// ---- Lifecycle and bad input ------------------------------------------------------------------

TEST(PWM, DisableClearsTheCarryAndReenableStartsAfresh) {
  CycleTime cycle(10000);
  KorvanPWMInstance inst = Pwm({});
  EXPECT_EQ(Drive(&inst, 25.0F, 11), Expand("HHHL7 H"));
  inst.Enable = false;
  EXPECT_EQ(Drive(&inst, 25.0F, 1), "L");
  EXPECT_FALSE(inst.Active);
  EXPECT_EQ(inst.OnTicksResidual, 0.0F);
  EXPECT_EQ(inst.DutyCycleUsed, 0.0F);
  inst.Enable = true;
  EXPECT_EQ(Drive(&inst, 25.0F, 20), Expand("HHHL7 HHL8"));
}

// Whatever the parameters and demands, the block stays within defined float arithmetic (there is
// no conversion to an integer to go wrong) and a NaN demand never switches the output on.
TEST(PWM, NonFiniteValuesStayDefined) {
  CycleTime cycle(10000);
  const REAL odd[] = {kNaN, kInf, -kInf, 3e38F, 1e-40F, 0.0F};
  for (REAL period : odd) {
    for (REAL minPulse : odd) {
      for (DINT mode : {0, 1}) {
        KorvanPWMInstance inst = Pwm({mode, minPulse, period});
        EXPECT_EQ(Drive(&inst, kNaN, 30), Expand("L30"));
        for (REAL duty : odd) {
          Drive(&inst, duty, 30);
        }
      }
    }
  }
}

}  // namespace
