// The level controller: switching, hysteresis, two-level configurations, refused sets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/refused_sets.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();

// The example set: levels 100 / 50 / 0, switching to 1 above 80 and back below 70, to 3 below 20
// and back above 30.
struct LevelParameters {
  // The braced parameter sets below fill these members by position: three outputs, then Level1On,
  // Level1Off, Level3Off, Level3On. All are REAL, so a change of order would still compile and
  // give the cases other meanings. Members that a braced set leaves out keep the defaults written
  // here.
  REAL out1 = 100.0F;
  REAL out2 = 50.0F;
  REAL out3 = 0.0F;
  REAL level1On = 80.0F;
  REAL level1Off = 70.0F;
  REAL level3Off = 30.0F;
  REAL level3On = 20.0F;
};

// Writes only the seven parameters and leaves Enable, Update, In and the level state alone, so it
// can also place a new set in a running record; raising Update is left to the caller.
void SetParameters(KorvanLevelControllerInstance* inst, const LevelParameters& p) {
  inst->OutLevel1 = p.out1;
  inst->OutLevel2 = p.out2;
  inst->OutLevel3 = p.out3;
  inst->Level1On = p.level1On;
  inst->Level1Off = p.level1Off;
  inst->Level3Off = p.level3Off;
  inst->Level3On = p.level3On;
}

// The record starts from all zeros with Enable already set, but the block has not been called yet:
// the first call made through Drive is the one that sees the enable.
KorvanLevelControllerInstance Controller(const LevelParameters& p) {
  KorvanLevelControllerInstance inst{};
  SetParameters(&inst, p);
  inst.Enable = true;
  return inst;
}

// Makes one block call per input and collects Out after each. The level lives in the record, so a
// later Drive on the same record continues where the previous one stopped.
std::vector<REAL> Drive(KorvanLevelControllerInstance* inst, const std::vector<REAL>& in) {
  std::vector<REAL> out;
  for (REAL value : in) {
    inst->In = value;
    KorvanLevelController(inst);
    out.push_back(inst->Out);
  }
  return out;
}

struct DecisionCase {
  const char* name;
  LevelParameters parameters;
  std::vector<REAL> in;
  std::vector<REAL> out;
  // Counts calls from zero. The default -1 matches no index, so Update stays false for the whole
  // case; 1 raises it in the second call only.
  int updateAt = -1;  // call in which Update rises, with the same parameters
};

class LevelDecisions : public testing::TestWithParam<DecisionCase> {};

// Feeds one sample per Drive call, because Update has to be set and StatusCode checked call by
// call.
TEST_P(LevelDecisions, GiveTheOutputs) {
  const DecisionCase& c = GetParam();
  CycleTime cycle(10000);
  KorvanLevelControllerInstance inst = Controller(c.parameters);
  std::vector<REAL> out;
  for (std::size_t i = 0; i < c.in.size(); ++i) {
    inst.Update = static_cast<int>(i) == c.updateAt;
    out.push_back(Drive(&inst, {c.in[i]}).front());
    // An infinite In still decides a level but carries the same warning as NaN, so the check asks
    // for finite, not merely for a number.
    ASSERT_EQ(inst.StatusCode, std::isfinite(c.in[i]) ? 0 : korvan::kWarnInputNotFinite);
  }
  // The expected outputs are the level parameters themselves, not computed values, so an exact
  // comparison is right.
  EXPECT_EQ(out, c.out);
}

// Only the outputs are given, so the thresholds stay at 80, 70, 30 and 20.
constexpr LevelParameters kLowSideOnly{1.0F, 1.0F, 0.0F};   // level 1 unreachable
constexpr LevelParameters kHighSideOnly{1.0F, 0.0F, 0.0F};  // level 3 unreachable

// Empty braces stand for the example set. In UpperHysteresis 85 passes 80 and gives 100, 75 is not
// yet below 70 and holds it, 65 returns to 50. In the crossed case In stays at 50: from level 2 it
// is above Level1On 20, giving 100; from level 1 it is below Level3On 80, giving 0; from level 3
// it is above 20 again, giving 100. In UpdateInLevel1 75 would have held 100, but seen from level
// 2 it is not above 80, hence 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelDecisions,
    testing::Values(
        // The first call already decides from level 2.
        DecisionCase{"EnableInTheMiddle", {}, {50.0F}, {50.0F}},
        DecisionCase{"EnableAbove", {}, {85.0F}, {100.0F}},
        DecisionCase{"EnableBelow", {}, {10.0F}, {0.0F}},
        DecisionCase{"UpperHysteresis", {}, {50.0F, 85.0F, 75.0F, 65.0F}, {50, 100, 100, 50}},
        DecisionCase{"LowerHysteresis", {}, {50.0F, 15.0F, 25.0F, 35.0F}, {50, 0, 0, 50}},
        DecisionCase{"JumpFrom1To3", {}, {85.0F, 15.0F}, {100, 0}},
        DecisionCase{"JumpFrom3To1", {}, {15.0F, 85.0F}, {0, 100}},
        DecisionCase{"OnAThresholdNothingChanges",
                     {},
                     {80.0F, 20.0F, 85.0F, 70.0F, 15.0F, 30.0F},
                     {50, 50, 100, 100, 0, 0}},
        // Level 1 = level 2: only Level3On and Level3Off switch.
        DecisionCase{"TwoLevelsLowSide",
                     kLowSideOnly,
                     {50.0F, 90.0F, 65.0F, 15.0F, 25.0F, 31.0F, 95.0F},
                     {1, 1, 1, 0, 0, 1, 1}},
        // Level 2 = level 3: only Level1On and Level1Off switch, and from level 1 a low In
        // returns through Level1Off, not across.
        DecisionCase{"TwoLevelsHighSide",
                     kHighSideOnly,
                     {50.0F, 10.0F, 85.0F, 75.0F, 65.0F, 85.0F, 10.0F},
                     {0, 0, 1, 1, 0, 1, 0}},
        DecisionCase{"TwoLevelsMayShareTheOnThreshold",
                     {100.0F, 100.0F, 0.0F, 50.0F, 70.0F, 30.0F, 50.0F},
                     {60.0F, 40.0F, 60.0F},
                     {100, 0, 100}},
        // The order of the thresholds is free; with crossed ones the block changes once per call
        // and tries the far level first.
        DecisionCase{"CrossedThresholdsOneChangePerCall",
                     {100.0F, 50.0F, 0.0F, 20.0F, 30.0F, 70.0F, 80.0F},
                     {50.0F, 50.0F, 50.0F},
                     {100, 0, 100}},
        // An accepted Update restarts from level 2 and decides again in the same call.
        DecisionCase{"UpdateInLevel1", {}, {85.0F, 75.0F}, {100, 50}, 1},
        DecisionCase{"UpdateInLevel3", {}, {15.0F, 25.0F}, {0, 50}, 1},
        DecisionCase{"UpdateDecidesAtOnce", {}, {15.0F, 85.0F, 15.0F}, {0, 100, 0}, 1},
        // NaN compares false with everything: the level in force stays.
        DecisionCase{
            "NaNKeepsTheLevel", {}, {kNaN, 85.0F, kNaN, 15.0F, kNaN}, {50, 100, 100, 0, 0}},
        DecisionCase{"InfiniteIn", {}, {kInf, -kInf, kInf}, {100, 0, 100}}),
    korvan::test::CaseName{});

using RefusedCase = korvan::test::RefusedCase<LevelParameters>;

// Template argument through which the shared refused-set checks reach this block: its record and
// parameter types, and how to enable, write and run it.
struct LevelUnderTest {
  using Record = KorvanLevelControllerInstance;
  using Parameters = LevelParameters;
  static Record Enabled(const Parameters& p) { return Controller(p); }
  static void Write(Record* inst, const Parameters& p) { SetParameters(inst, p); }
  static std::vector<REAL> Run(Record* inst, const std::vector<REAL>& in) {
    return Drive(inst, in);
  }
};

class LevelRefused : public testing::TestWithParam<RefusedCase> {};

// The inputs 85 and 10 would select levels 1 and 3 under the example set. Out must be 0 for both,
// and CurrentLevel 0 shows that no level was entered.
TEST_P(LevelRefused, ErrorAtEnable) {
  CycleTime cycle(10000);
  const KorvanLevelControllerInstance inst = korvan::test::ExpectRefusedAtEnable<LevelUnderTest>(
      GetParam(), {85.0F, 10.0F}, std::vector<REAL>{0, 0});
  EXPECT_EQ(inst.CurrentLevel, 0);
}

// A refused Update keeps the parameters and the level: in level 1 with In 75 an accepted one
// would have gone back to 50.
TEST_P(LevelRefused, WarningWhileRunningAndTheLevelStays) {
  CycleTime cycle(10000);
  // The empty braces are the example set and 85 brings it into level 1. From there its thresholds
  // give 100, 100, 50, 0, 100, 50, 50 for the last list, so each level is visited.
  korvan::test::ExpectRunGoesOnAfterARefusedUpdate<LevelUnderTest>(
      GetParam(), {}, {85.0F}, {85.0F, 75.0F, 65.0F, 15.0F, 85.0F, 25.0F, 35.0F});
}

// Each case pairs the error expected at enable with the warning expected for an Update. The shared
// on threshold of 50 is refused here because the three outputs differ; the same thresholds are
// accepted above where outputs 1 and 2 are equal. All thresholds at zero also make the two on
// thresholds equal, which is how ThresholdsBeforeSharedOn tests the order.
INSTANTIATE_TEST_SUITE_P(Cases, LevelRefused,
                         testing::Values(RefusedCase{"AllOutputsZero",
                                                     {0.0F, 0.0F, 0.0F},
                                                     korvan::kErrLevelOutputsZero,
                                                     korvan::kWarnLevelOutputsZero},
                                         RefusedCase{"AllThresholdsZero",
                                                     {100.0F, 50.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F},
                                                     korvan::kErrLevelThresholdsZero,
                                                     korvan::kWarnLevelThresholdsZero},
                                         RefusedCase{
                                             "ThreeLevelsShareTheOnThreshold",
                                             {100.0F, 50.0F, 0.0F, 50.0F, 70.0F, 30.0F, 50.0F},
                                             korvan::kErrLevelOnThresholdsEqual,
                                             korvan::kWarnLevelOnThresholdsEqual},
                                         // The checks run in order: the first failing one reports.
                                         RefusedCase{"OutputsBeforeThresholds",
                                                     {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F},
                                                     korvan::kErrLevelOutputsZero,
                                                     korvan::kWarnLevelOutputsZero},
                                         RefusedCase{"ThresholdsBeforeSharedOn",
                                                     {100.0F, 50.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F},
                                                     korvan::kErrLevelThresholdsZero,
                                                     korvan::kWarnLevelThresholdsZero}),
                         korvan::test::CaseName{});

TEST(LevelController, DisableClearsTheLevelAndReenableStartsInTheMiddle) {
  CycleTime cycle(10000);
  KorvanLevelControllerInstance inst = Controller({});
  EXPECT_EQ(Drive(&inst, {85.0F}).front(), 100.0F);
  inst.Enable = false;
  // In is still 85, so the 0 comes from the disable. Level 3 also puts out 0, which is why
  // CurrentLevel and Active are checked too.
  EXPECT_EQ(Drive(&inst, {85.0F}).front(), 0.0F);
  EXPECT_EQ(inst.CurrentLevel, 0);
  EXPECT_FALSE(inst.Active);
  inst.Enable = true;
  // 75 lies between Level1Off and Level1On: a remembered level 1 would give 100, a start from
  // level 2 gives 50.
  EXPECT_EQ(Drive(&inst, {75.0F}).front(), 50.0F);
}

TEST(LevelController, NonFiniteParametersStayDefined) {
  CycleTime cycle(10000);
  for (REAL odd : {kNaN, kInf, -kInf}) {
    for (int field = 0; field < 7; ++field) {
      LevelParameters p;
      // The order matters: indices 0 to 2 are outputs and 3 to 6 thresholds, and the expectation
      // below separates them by field >= 3.
      REAL* const fields[] = {&p.out1,      &p.out2,      &p.out3,    &p.level1On,
                              &p.level1Off, &p.level3Off, &p.level3On};
      *fields[field] = odd;
      KorvanLevelControllerInstance inst = Controller(p);
      // The outputs are dropped on purpose; the sequence mixes ordinary, NaN and odd inputs, and
      // only Active after the last call is judged.
      Drive(&inst, {50.0F, 85.0F, kNaN, 15.0F, odd, 50.0F});
      // Only an infinite threshold is taken: a switching point In never passes.
      EXPECT_EQ(inst.Active, field >= 3 && std::isinf(odd)) << field << " " << odd;
    }
  }
}

}  // namespace
