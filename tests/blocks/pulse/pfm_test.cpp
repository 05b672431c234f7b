// The PFM block: pulse patterns, the accumulator, the mean on-time, refused parameter sets.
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

// Highest rate 10 Hz at a cycle of 0.01 s: a pulse of 5 cycles and a pause of at least 0.05 s.
struct PfmParameters {
  REAL pulseWidth = 0.05F;
  REAL minPause = 0.05F;
};

KorvanPFMInstance Pfm(const PfmParameters& p) {
  KorvanPFMInstance inst{};
  inst.PulseWidth = p.pulseWidth;
  inst.MinPauseWidth = p.minPause;
  inst.Enable = true;
  return inst;
}

std::string Drive(KorvanPFMInstance* inst, const std::vector<REAL>& in) {
  std::string pattern;
  for (REAL value : in) {
    inst->In = value;
    KorvanPFM(inst);
    pattern += Letter(inst->PulseOut);
  }
  return pattern;
}

std::string Drive(KorvanPFMInstance* inst, REAL in, int calls) {
  return Drive(inst, std::vector<REAL>(static_cast<std::size_t>(calls), in));
}

// ---- Patterns at a cycle of 0.01 s ------------------------------------------------------------

struct PatternCase {
  const char* name;
  PfmParameters parameters;
  std::vector<Hold> in;
  const char* expected;
  int updateAt = -1;  // call in which Update rises, with the same parameters
};

class PfmPatterns : public testing::TestWithParam<PatternCase> {};

TEST_P(PfmPatterns, GivesThePattern) {
  const PatternCase& c = GetParam();
  CycleTime cycle(10000);
  KorvanPFMInstance inst = Pfm(c.parameters);
  const std::vector<REAL> in = korvan::test::Sequence(c.in);
  std::string pattern;
  for (std::size_t i = 0; i < in.size(); ++i) {
    inst.Update = static_cast<int>(i) == c.updateAt;
    pattern += Drive(&inst, {in[i]});
    // A demand that is not finite is taken by the rule of the pattern, and shown.
    ASSERT_EQ(inst.StatusCode, std::isfinite(in[i]) ? 0 : korvan::kWarnInputNotFinite);
  }
  EXPECT_EQ(pattern, Expand(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PfmPatterns,
    testing::Values(
        // 5 Hz; the first pulse in the 10th call, the accumulator starting at half the price.
        PatternCase{"Half", {}, {{60, 50.0F}}, "L9H H4L6 L9H H4L6 L9H H4L6"},
        // Five sums of 0.01 stay below 0.05 in single precision: the pause takes 6 cycles.
        PatternCase{"Almost100", {}, {{38, 99.0F}}, "L5 H5L6 H5L6 H5L6"},
        PatternCase{"Tenth", {}, {{260, 10.0F}}, "L49 H5L95 H5L95 H5L6"},
        PatternCase{"Full", {}, {{30, 100.0F}}, "H30"},
        PatternCase{"AboveFull", {}, {{30, kInf}}, "H30"},
        PatternCase{"Zero", {}, {{30, 0.0F}}, "L30"},
        PatternCase{"Negative", {}, {{30, -kInf}}, "L30"},
        // After permanent on, the accumulator restarts at 5, + 0.5, - 2 for the overrun.
        PatternCase{"FullThenHalf", {}, {{15, 100.0F}, {53, 50.0F}}, "H15 L13 H5L15 H5L15"},
        // 3 cycles for 0.025 s: each overrun of 0.005 s costs 1.5, so every 18 instead of 15.
        PatternCase{"PulseOverrunCharged", {0.025F}, {{62, 50.0F}}, "L7 H3L15 H3L15 H3L15 H"},
        // A pause of 0 is one cycle: the price is (0.05 + 0.01) x 100 = 6, one pulse per 12.
        PatternCase{"ShortestPauseOneCycle", {0.05F, 0.0F}, {{41, 50.0F}}, "L5 H5L7 H5L7 H5L7"},
        PatternCase{"ShortestPauseOneCycleBinds",
                    {0.05F, 0.0F},
                    {{40, 99.0F}},
                    "L3 H5L H5L H5L H5L H5L H5L H"},
        // An accepted Update mid-pulse lets the pulse run out and restarts the accumulator at 5.
        PatternCase{"UpdateMidPulse", {}, {{50, 50.0F}}, "L9H H4L6 H5L15 H5L5", 11},
        // NaN is taken as 0 %: the running pulse ends, no new one comes.
        PatternCase{"NaNIsOff", {}, {{30, kNaN}}, "L30"},
        PatternCase{"NaNWhileRunning", {}, {{11, 50.0F}, {40, kNaN}, {20, 50.0F}}, "L9 H5 L55 HH"},
        PatternCase{"NaNAfterFull", {}, {{5, 100.0F}, {20, kNaN}}, "H5 L20"}),
    korvan::test::CaseName{});

// ---- The accumulator ------------------------------------------------------------------------

// Near 100 % the shortest pause holds pulses back and the unpaid surplus piles up; when the
// demand falls it is paid out at the highest rate.
TEST(PFM, SurplusIsPaidOutAtTheHighestRate) {
  CycleTime cycle(10000);
  KorvanPFMInstance inst = Pfm({});
  const std::string before = Drive(&inst, 99.0F, 1100);
  EXPECT_NEAR(inst.Accumulator, 94.0F, 0.5F);
  ASSERT_EQ(before.substr(before.size() - 6), Expand("H5L"));  // a pause has just begun
  const std::string after = Drive(&inst, 10.0F, 400);
  std::string tenPulses;
  for (int i = 0; i < 10; ++i) {
    tenPulses += Expand("H5L6");
  }
  // The pause runs out, ten pulses follow at the highest rate, and the eleventh has to wait.
  EXPECT_EQ(after.substr(0, 5 + tenPulses.size() + 1), Expand("L5") + tenPulses + "L");
  // Then one pulse per 100 cycles, as at 10 % from the start.
  const std::size_t eleventh = after.find('H', 5 + tenPulses.size());
  ASSERT_NE(eleventh, std::string::npos);
  EXPECT_EQ(after.substr(eleventh, 205), Expand("H5L95 H5L95 H5"));
}

// ---- Long runs: the mean on-time ------------------------------------------------------------

struct LongRunCase {
  const char* name;
  PfmParameters parameters;
};

class PfmLongRun : public testing::TestWithParam<LongRunCase> {};

// Where the shortest pause does not bind, the on-time is d/100 x PulseWidth / (PulseWidth +
// MinPause) of the run within one pulse, overruns of the pulse width included.
TEST_P(PfmLongRun, DeliversTheDemandedOnTime) {
  const LongRunCase& c = GetParam();
  CycleTime cycle(10000);
  constexpr double kCycle = 0.01;
  constexpr int kCalls = 20000;
  const double pulse = static_cast<double>(c.parameters.pulseWidth);
  const double pause = c.parameters.minPause == 0.0F ? kCycle : c.parameters.minPause;
  const double pulseCycles = std::ceil(pulse / kCycle - 1e-6);
  for (REAL demand : {1.0F, 10.0F, 33.0F, 50.0F, 72.5F, 80.0F}) {
    KorvanPFMInstance inst = Pfm(c.parameters);
    const std::string pattern = Drive(&inst, demand, kCalls);
    const double onTime =
        static_cast<double>(std::count(pattern.begin(), pattern.end(), 'H')) * kCycle;
    const double demanded = demand / 100.0 * pulse / (pulse + pause) * kCalls * kCycle;
    EXPECT_NEAR(onTime, demanded, pulseCycles * kCycle) << "demand " << demand;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PfmLongRun,
                         testing::Values(LongRunCase{"WholeCycles", {}},
                                         LongRunCase{"Overrun", {0.025F, 0.05F}},
                                         LongRunCase{"OneCyclePause", {0.05F, 0.0F}},
                                         LongRunCase{"LongPulseOddPause", {0.123F, 0.071F}}),
                         korvan::test::CaseName{});

// ---- Refused parameter sets -------------------------------------------------------------------

using RefusedCase = korvan::test::RefusedCase<PfmParameters>;

struct PfmUnderTest {
  using Record = KorvanPFMInstance;
  using Parameters = PfmParameters;
  static Record Enabled(const Parameters& p) { return Pfm(p); }
  static void Write(Record* inst, const Parameters& p) {
    inst->PulseWidth = p.pulseWidth;
    inst->MinPauseWidth = p.minPause;
  }
  static std::string Run(Record* inst, const std::vector<REAL>& in) { return Drive(inst, in); }
};

class PfmRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(PfmRefused, ErrorAtEnable) {
  CycleTime cycle(10000);
  korvan::test::ExpectRefusedAtEnable<PfmUnderTest>(GetParam(), Held(100.0F, 10), Expand("L10"));
}

// The refused Update takes nothing over: the accumulator is not reset and the train goes on.
TEST_P(PfmRefused, WarningWhileRunningAndTheTrainGoesOn) {
  CycleTime cycle(10000);
  korvan::test::ExpectRunGoesOnAfterARefusedUpdate<PfmUnderTest>(GetParam(), {}, Held(50.0F, 22),
                                                                 Held(50.0F, 60));
}

INSTANTIATE_TEST_SUITE_P(Cases, PfmRefused,
                         testing::Values(RefusedCase{"PulseBelowCycle",
                                                     {0.005F},
                                                     korvan::kErrPulseWidthTooShort,
                                                     korvan::kWarnPulseWidthTooShort},
                                         RefusedCase{"PulseZero",
                                                     {0.0F},
                                                     korvan::kErrPulseWidthTooShort,
                                                     korvan::kWarnPulseWidthTooShort},
                                         RefusedCase{"PauseBelowCycle",
                                                     {0.05F, 0.005F},
                                                     korvan::kErrMinPauseTooShort,
                                                     korvan::kWarnMinPauseTooShort},
                                         RefusedCase{"PauseNegative",
                                                     {0.05F, -0.02F},
                                                     korvan::kErrMinPauseTooShort,
                                                     korvan::kWarnMinPauseTooShort},
                                         // The checks run in order: the first failing one reports.
                                         RefusedCase{"PulseBeforePause",
                                                     {0.005F, 0.005F},
                                                     korvan::kErrPulseWidthTooShort,
                                                     korvan::kWarnPulseWidthTooShort}),
                         korvan::test::CaseName{});

// ---- Lifecycle and bad input ------------------------------------------------------------------

TEST(PFM, DisableClearsTheStateAndReenableStartsAfresh) {
  CycleTime cycle(10000);
  KorvanPFMInstance inst = Pfm({});
  EXPECT_EQ(Drive(&inst, 50.0F, 12), Expand("L9 HHH"));
  inst.Enable = false;
  EXPECT_EQ(Drive(&inst, 50.0F, 1), "L");
  EXPECT_FALSE(inst.Active);
  EXPECT_EQ(inst.Accumulator, 0.0F);
  EXPECT_EQ(inst.PulseTimeLeft, 0.0F);
  inst.Enable = true;
  EXPECT_EQ(Drive(&inst, 50.0F, 20), Expand("L9 H5 L6"));
}

// Whatever the parameters and demands, the block stays within defined float arithmetic (there is
// no conversion to an integer to go wrong), and the demand it integrates is always within 0 ...
// 100.
TEST(PFM, NonFiniteValuesStayDefined) {
  CycleTime cycle(10000);
  const REAL odd[] = {kNaN, kInf, -kInf, 3e38F, 1e-40F, 0.0F};
  for (REAL pulseWidth : odd) {
    for (REAL minPause : odd) {
      KorvanPFMInstance inst = Pfm({pulseWidth, minPause});
      for (REAL in : odd) {
        Drive(&inst, in, 30);
        EXPECT_TRUE(inst.InLimited >= 0.0F && inst.InLimited <= 100.0F) << in;
      }
    }
  }
}

}  // namespace
