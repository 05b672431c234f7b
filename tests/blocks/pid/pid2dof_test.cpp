// The two-degree-of-freedom PID block: its checks, KorvanPID's behaviour with both weights 1, the
// weights' effect on a set-point step and none on a load step, feed-forward within the band, the
// dead band, bumpless take-overs, the LREAL integral, the modes and the published model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/refused_sets.hpp"
#include "tests/support/system_reference.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::Coefficients;
using korvan::test::CycleTime;

constexpr UDINT kCycleMicroseconds = 10000;
constexpr REAL kT = 0.01F;

struct Settings {
  REAL gain = 1.0F;
  REAL ti = 0.0F;
  REAL td = 0.0F;
  REAL tf = 0.0F;
  REAL minOut = -100.0F;
  REAL maxOut = 100.0F;
  REAL b = 1.0F;
  REAL c = 1.0F;
  REAL deadBand = 0.0F;
};

template <class Inst>
void ParameterisePid(Inst& inst, const Settings& s) {
  inst.Gain = s.gain;
  inst.IntegrationTime = s.ti;
  inst.DerivativeTime = s.td;
  inst.FilterTime = s.tf;
  inst.MinOut = s.minOut;
  inst.MaxOut = s.maxOut;
}

void Parameterise(KorvanPID2DOFInstance& inst, const Settings& s) {
  ParameterisePid(inst, s);
  inst.ProportionalWeight = s.b;
  inst.DerivativeWeight = s.c;
  inst.ErrorDeadBand = s.deadBand;
}

template <class Inst>
Inst Zeroed() {
  Inst inst;
  std::memset(&inst, 0, sizeof inst);
  inst.Enable = true;
  return inst;
}

KorvanPID2DOFInstance Pid2(const Settings& s) {
  auto inst = Zeroed<KorvanPID2DOFInstance>();
  Parameterise(inst, s);
  return inst;
}

// A first-order lag Ks / (1 + tau s) with a load at its input, sampled exactly with the input
// held between samples.
struct Lag {
  double gain;
  double timeConstant;
  double y = 0.0;
  double load = 0.0;

  REAL Step(REAL u, double sampleTime) {
    const double a = std::exp(-sampleTime / timeConstant);
    y = a * y + (1.0 - a) * gain * (u + load);
    return static_cast<REAL>(y);
  }
};

// ---- Parameter check ---------------------------------------------------------------------------

using RefusedCase = korvan::test::RefusedCase<Settings>;

class Pid2DofRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Pid2DofRefused, IsAnErrorAtEnableAndAWarningOnALaterUpdate) {
  CycleTime cycle(kCycleMicroseconds);
  korvan::test::ExpectPidRefused(KorvanPID2DOF, Parameterise, Pid2(GetParam().parameters),
                                 Settings{2.0F}, GetParam());
}

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, Pid2DofRefused,
                         testing::Values(
                             // KorvanPID's checks, in its order, before the block's own.
                             RefusedCase{"LimitsEqual",
                                         {1.0F, 0.0F, 0.0F, 0.0F, 5.0F, 5.0F, -1.0F},
                                         korvan::kErrPidOutputLimits,
                                         korvan::kWarnPidOutputLimits},
                             RefusedCase{"GainNegative",
                                         {-1.0F, 0.0F, 0.0F, 0.0F, -1.0F, 1.0F, 2.0F},
                                         korvan::kErrPidGainNegative,
                                         korvan::kWarnPidGainNegative},
                             RefusedCase{"IntegrationTimeNaN",
                                         {1.0F, kNaN, 0.0F, 0.0F, -1.0F, 1.0F},
                                         korvan::kErrPidIntegrationTimeNegative,
                                         korvan::kWarnPidIntegrationTimeNegative},
                             RefusedCase{"DerivativeTimeNegative",
                                         {1.0F, 0.0F, -1.0F, 0.0F, -1.0F, 1.0F},
                                         korvan::kErrPidDerivativeTimeNegative,
                                         korvan::kWarnPidDerivativeTimeNegative},
                             RefusedCase{"FilterTimeInfinite",
                                         {1.0F, 0.0F, 0.0F, kInf, -1.0F, 1.0F},
                                         korvan::kErrPidFilterTimeNegative,
                                         korvan::kWarnPidFilterTimeNegative},
                             RefusedCase{"ModelNotFinite",
                                         {3e38F, 3e38F, 0.0F, 0.0F, -1.0F, 1.0F, -1.0F},
                                         korvan::kErrParameterNotFinite,
                                         korvan::kWarnParameterNotFinite},
                             RefusedCase{"FilterGainNotFinite",
                                         {1.0F, 0.0F, 0.5F, 3e38F, -1.0F, 1.0F},
                                         korvan::kErrParameterNotFinite,
                                         korvan::kWarnParameterNotFinite},
                             RefusedCase{"ProportionalWeightNegative",
                                         {1.0F, 0.0F, 0.0F, 0.0F, -1.0F, 1.0F, -0.01F, -1.0F},
                                         korvan::kErrProportionalWeightInvalid,
                                         korvan::kWarnProportionalWeightInvalid},
                             RefusedCase{"ProportionalWeightAboveOne",
                                         {1.0F, 0.0F, 0.0F, 0.0F, -1.0F, 1.0F, 1.0001F},
                                         korvan::kErrProportionalWeightInvalid,
                                         korvan::kWarnProportionalWeightInvalid},
                             RefusedCase{"ProportionalWeightNaN",
                                         {1.0F, 0.0F, 0.0F, 0.0F, -1.0F, 1.0F, kNaN},
                                         korvan::kErrProportionalWeightInvalid,
                                         korvan::kWarnProportionalWeightInvalid},
                             RefusedCase{"DerivativeWeightNegative",
                                         {1.0F, 0.0F, 0.0F, 0.0F, -1.0F, 1.0F, 0.0F, -0.5F, -1.0F},
                                         korvan::kErrDerivativeWeightInvalid,
                                         korvan::kWarnDerivativeWeightInvalid},
                             RefusedCase{"DerivativeWeightInfinite",
                                         {1.0F, 0.0F, 0.0F, 0.0F, -1.0F, 1.0F, 0.0F, kInf},
                                         korvan::kErrDerivativeWeightInvalid,
                                         korvan::kWarnDerivativeWeightInvalid},
                             RefusedCase{"DeadBandNegative",
                                         {1.0F, 0.0F, 0.0F, 0.0F, -1.0F, 1.0F, 0.0F, 0.0F, -0.1F},
                                         korvan::kErrErrorDeadBandNegative,
                                         korvan::kWarnErrorDeadBandNegative},
                             RefusedCase{"DeadBandInfinite",
                                         {1.0F, 0.0F, 0.0F, 0.0F, -1.0F, 1.0F, 0.0F, 0.0F, kInf},
                                         korvan::kErrErrorDeadBandNegative,
                                         korvan::kWarnErrorDeadBandNegative}),
                         korvan::test::CaseName{});

TEST(PID2DOF, WeightsAtTheirBoundsAreTakenAndAZeroFilledRecordActsOnTheMeasurement) {
  CycleTime cycle(kCycleMicroseconds);
  for (const REAL w : {0.0F, 1.0F}) {
    KorvanPID2DOFInstance inst = Pid2({1.0F, 0.0F, 0.0F, 0.0F, -10.0F, 10.0F, w, w});
    KorvanPID2DOF(&inst);
    EXPECT_EQ(inst.StatusCode, 0) << w;
  }
  // Weights 0, as a zero-filled record has them: a set-point step moves neither P nor D.
  KorvanPID2DOFInstance inst = Zeroed<KorvanPID2DOFInstance>();
  ParameterisePid(inst, {2.0F, 0.0F, 1.0F, 0.1F});
  inst.ActValue = 1.0F;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.ProportionalPart, -2.0F);
  const REAL derivative = inst.DerivativePart;
  inst.SetValue = 5.0F;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.ProportionalPart, -2.0F);
  EXPECT_LT(std::fabs(inst.DerivativePart), std::fabs(derivative));  // decays, no kick
  EXPECT_EQ(inst.ControlError, 4.0F);
}

// ---- KorvanPID's behaviour with both weights 1 --------------------------------------------------

// The inputs of one call, written into either record.
struct Inputs {
  REAL setValue = 0.0F;
  REAL actValue = 0.0F;
  REAL preset = 0.0F;
  REAL manualOut = 0.0F;
  DINT externalLimit = 0;
  bool presetEdge = false;
  bool hold = false;
  bool manual = false;
  bool update = false;
  Settings settings;
};

template <class Inst>
void Write(Inst& inst, const Inputs& in) {
  inst.SetValue = in.setValue;
  inst.ActValue = in.actValue;
  inst.IntegrationPreset = in.preset;
  inst.ManualOut = in.manualOut;
  inst.ExternalLimit = in.externalLimit;
  inst.PresetIntegration = in.presetEdge;
  inst.Hold = in.hold;
  inst.Manual = in.manual;
  inst.Update = in.update;
  ParameterisePid(inst, in.settings);
}

// A scenario: the inputs of call k, given what the process put out; a process in the loop when
// `closed`.
struct Scenario {
  const char* name;
  int calls;
  std::function<Inputs(int)> inputs;
  bool closed;
};

// The scenarios of KorvanPID's own tests: every mode, the preset, the external limit and the
// band, a parameter change outside automatic mode, samples that are not finite, and closed loops
// with and without derivative action up to a settled state.
std::vector<Scenario> PidScenarios() {
  const Settings pid{2.0F, 1.5F, 0.2F, 0.05F, -50.0F, 50.0F};
  return {
      {"Modes", 140,
       [=](int k) {
         Inputs in;
         in.settings = pid;
         in.setValue = k < 95 ? 10.0F : 90.0F;
         in.actValue = k < 30 ? 0.0F : 4.0F;
         in.hold = k >= 60 && k < 65;
         in.manual = (k >= 65 && k < 70) || (k >= 115 && k < 125);
         in.manualOut = 12.5F;
         in.preset = 3.0F;
         in.presetEdge = k >= 70 && k < 75;
         in.externalLimit = k >= 75 && k < 95 ? 1 : 0;
         if (k >= 118) {
           in.settings.gain = 3.0F;  // taken in manual mode: no bumpless take-over
           in.update = k < 121;
         }
         if (k >= 130 && k < 133) {
           in.actValue = kNaN;
         }
         return in;
       },
       false},
      {"LoopWithDerivative", 3000,
       [=](int k) {
         Inputs in;
         in.settings = {1.5F, 1.2F, 0.1F, 0.02F, 0.0F, 100.0F};
         in.setValue = k < 1500 ? 50.0F : 20.0F;
         return in;
       },
       true},
      {"LoopSaturating", 3000,
       [=](int k) {
         Inputs in;
         in.settings = {1.2F, 1.5F, 0.0F, 0.0F, -10.0F, 10.0F};
         in.setValue = k < 1000 ? 5.0F : (k < 2000 ? 50.0F : 10.0F);
         return in;
       },
       true},
  };
}

TEST(PID2DOF, WithBothWeightsOneIsKorvanPIDToTheRoundingOfTheIntegral) {
  CycleTime cycle(kCycleMicroseconds);
  double largest = 0.0;
  for (const Scenario& s : PidScenarios()) {
    auto pid = Zeroed<KorvanPIDInstance>();
    auto pid2 = Zeroed<KorvanPID2DOFInstance>();
    Lag process{2.0, 1.5};
    Lag process2 = process;
    for (int k = 0; k < s.calls; ++k) {
      Inputs in = s.inputs(k);
      Write(pid, in);
      Write(pid2, in);
      pid2.ProportionalWeight = 1.0F;
      pid2.DerivativeWeight = 1.0F;
      if (s.closed) {
        pid.ActValue = static_cast<REAL>(process.y);
        pid2.ActValue = static_cast<REAL>(process2.y);
      }
      KorvanPID(&pid);
      KorvanPID2DOF(&pid2);
      if (s.closed) {
        process.Step(pid.Out, kT);
        process2.Step(pid2.Out, kT);
      }
      ASSERT_EQ(pid2.StatusCode, pid.StatusCode) << s.name << " call " << k;
      ASSERT_EQ(pid2.LimitState, pid.LimitState) << s.name << " call " << k;
      if (!s.closed) {  // in a loop the processes part by the integrals' rounding
        ASSERT_EQ(pid2.ProportionalPart, pid.ProportionalPart) << s.name << " call " << k;
      }
      const double difference =
          std::max({std::fabs(double{pid2.Out} - pid.Out),
                    std::fabs(double{pid2.IntegrationPart} - pid.IntegrationPart),
                    std::fabs(double{pid2.DerivativePart} - pid.DerivativePart)});
      largest = std::max(largest, difference);
    }
    if (!s.closed) {
      EXPECT_EQ(pid2.Out, pid.Out) << s.name;  // open loop: the same REAL sums, call by call
    }
  }
  // KorvanPID's REAL integral loses up to half an ulp per step, and a loop carries that on:
  // measured 7.4e-5 on an output of 0 ... 100 with an integral near 23 (ulp 1.9e-6), after 1500
  // steps of the loop with derivative action; the open scenarios agree bit for bit.
  RecordProperty("largest_difference", std::to_string(largest));
  EXPECT_LT(largest, 1e-4);
}

// ---- Set-point weights -------------------------------------------------------------------------

struct LoopTrace {
  std::vector<REAL> out;
  std::vector<REAL> act;
};

// A loop on 2 / (1 + 1.5 s): settled at 20, a set-point step to 30 at 5 s, a load step of -5 at
// the process input at 25 s.
LoopTrace RunWeighted(REAL b, REAL c) {
  KorvanPID2DOFInstance pid = Pid2({1.2F, 1.5F, 0.3F, 0.03F, -100.0F, 100.0F, b, c});
  Lag process{2.0, 1.5, 20.0};  // at rest at 20 with u = 10
  pid.SetValue = 20.0F;
  pid.ActValue = 20.0F;
  pid.IntegrationPreset = 10.0F - 1.2F * (b * 20.0F - 20.0F);
  pid.PresetIntegration = true;
  LoopTrace trace;
  for (int k = 0; k < 4500; ++k) {
    pid.SetValue = k < 500 ? 20.0F : 30.0F;
    process.load = k < 2500 ? 0.0 : -5.0;
    pid.ActValue = static_cast<REAL>(process.y);
    KorvanPID2DOF(&pid);
    pid.PresetIntegration = false;
    process.Step(pid.Out, kT);
    trace.out.push_back(pid.Out);
    trace.act.push_back(pid.ActValue);
  }
  return trace;
}

double Overshoot(const LoopTrace& t) {
  return *std::max_element(t.act.begin() + 500, t.act.begin() + 2500) - 30.0;
}

TEST(PID2DOF, WeightsShapeTheSetPointStepAndLeaveTheLoadResponse) {
  CycleTime cycle(kCycleMicroseconds);
  const LoopTrace full = RunWeighted(1.0F, 1.0F);
  const LoopTrace half = RunWeighted(0.5F, 0.0F);
  const LoopTrace none = RunWeighted(0.0F, 0.0F);
  // The kick at the step: K b x 10 and the derivative's share with c.
  EXPECT_GT(full.out[500] - full.out[499], 12.0F);
  EXPECT_NEAR(half.out[500] - half.out[499], 6.0F, 0.1F);
  EXPECT_NEAR(none.out[500] - none.out[499], 0.0F, 0.1F);
  EXPECT_GT(Overshoot(full), Overshoot(half));
  EXPECT_GT(Overshoot(half), Overshoot(none));
  EXPECT_NEAR(full.act[2499], 30.0F, 1e-3F);
  EXPECT_NEAR(none.act[2499], 30.0F, 1e-3F);
  // After the load step the loops answer alike: the weights act on the set point only.
  for (int k = 2500; k < 4500; ++k) {
    ASSERT_NEAR(half.out[k] - half.out[2499], full.out[k] - full.out[2499], 2e-3F) << k;
    ASSERT_NEAR(none.act[k], full.act[k], 2e-3F) << k;
  }
}

// ---- Feed-forward, dead band -------------------------------------------------------------------

TEST(PID2DOF, FeedForwardIsAddedBeforeTheBandAndStopsTheIntegralThere) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPID2DOFInstance inst = Pid2({1.0F, 1.0F, 0.0F, 0.0F, -10.0F, 10.0F});
  inst.SetValue = 1.0F;
  inst.FeedForward = 4.0F;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.Out, 1.0F + 0.01F + 4.0F);
  EXPECT_EQ(inst.LimitState, 0);

  // The feed-forward takes the output to the upper limit: the integral stops there.
  inst.FeedForward = 12.0F;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.Out, 10.0F);
  EXPECT_EQ(inst.LimitState, 1);
  const REAL integral = inst.IntegrationPart;
  for (int k = 0; k < 500; ++k) {
    KorvanPID2DOF(&inst);
  }
  EXPECT_EQ(inst.IntegrationPart, integral);
  // Back within the band at once when the feed-forward falls: nothing wound up.
  inst.FeedForward = 0.0F;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.Out, 1.0F + integral);  // this step still sees the last step at the limit

  // A feed-forward that is not finite is no sample; in manual mode it is not read.
  const REAL out = inst.Out;
  inst.FeedForward = kNaN;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.StatusCode, korvan::kWarnInputNotFinite);
  EXPECT_EQ(inst.Out, out);
  inst.Manual = true;
  inst.ManualOut = 3.0F;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.Out, 3.0F);
}

TEST(PID2DOF, TheIntegralStandsStillInsideTheDeadBand) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPID2DOFInstance inst = Pid2({2.0F, 0.5F, 0.0F, 0.0F, -10.0F, 10.0F, 1.0F, 1.0F, 0.5F});
  struct Row {
    REAL error;
    bool integrates;
  };
  for (const Row row : {Row{0.4F, false}, Row{-0.49F, false}, Row{0.5F, true}, Row{-2.0F, true}}) {
    inst.SetValue = row.error;
    const REAL before = inst.IntegrationPart;
    KorvanPID2DOF(&inst);
    EXPECT_EQ(inst.ProportionalPart, 2.0F * row.error);  // P acts on the whole error
    if (row.integrates) {
      EXPECT_FLOAT_EQ(inst.IntegrationPart - before, 2.0F * kT / 0.5F * row.error) << row.error;
    } else {
      EXPECT_EQ(inst.IntegrationPart, before) << row.error;
    }
  }
}

// ---- Bumpless take-over -------------------------------------------------------------------------

TEST(PID2DOF, AGainOrWeightChangeInAutomaticDoesNotMoveTheOutput) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPID2DOFInstance inst = Pid2({1.0F, 1000.0F, 0.5F, 0.05F, -100.0F, 100.0F, 0.5F, 0.0F});
  inst.SetValue = 10.0F;
  inst.ActValue = 4.0F;
  for (int k = 0; k < 200; ++k) {
    KorvanPID2DOF(&inst);
  }
  struct Change {
    REAL gain, b, c;
  };
  for (const Change change :
       {Change{3.0F, 0.5F, 0.0F}, Change{3.0F, 1.0F, 1.0F}, Change{0.5F, 0.0F, 0.5F}}) {
    const REAL before = inst.Out;
    inst.Gain = change.gain;
    inst.ProportionalWeight = change.b;
    inst.DerivativeWeight = change.c;
    inst.Update = true;
    KorvanPID2DOF(&inst);
    EXPECT_TRUE(inst.UpdateDone);
    // Only the new integral increment moves it: K x T / Ti x e.
    EXPECT_NEAR(inst.Out, before, 1e-3F) << change.gain << " " << change.b << " " << change.c;
    EXPECT_EQ(inst.ProportionalPart, change.gain * (change.b * 10.0F - 4.0F));
    inst.Update = false;
    KorvanPID2DOF(&inst);
    EXPECT_NEAR(inst.Out, before, 2e-3F);
  }
  // In manual mode there is no output of the law to go on from: the integral is not touched.
  inst.Manual = true;
  KorvanPID2DOF(&inst);
  const REAL integral = inst.IntegrationPart;
  inst.Gain = 2.0F;
  inst.Update = true;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.IntegrationPart, integral);
}

// ---- The LREAL integral ------------------------------------------------------------------------

// A slow integral on a fast cycle at a large operating point: 1 ms, Ti 50 s, a process at 1000.
// Each step adds K T / Ti e = 2e-5 e to an integral near 1000, whose REAL ulp is 6.1e-5, so a REAL
// sum drops every increment of an error below 1.5 and the loop settles that far off.
TEST(PID2DOF, TheIntegralLosesNoIncrementBelowHalfAnUlp) {
  CycleTime cycle(1000);
  auto pid = Zeroed<KorvanPIDInstance>();
  auto pid2 = Zeroed<KorvanPID2DOFInstance>();
  const Settings s{1.0F, 50.0F, 0.0F, 0.0F, 0.0F, 2000.0F, 1.0F, 1.0F};
  ParameterisePid(pid, s);
  Parameterise(pid2, s);
  Lag process{1.0, 2.0, 995.0};
  Lag process2 = process;
  pid.IntegrationPreset = pid2.IntegrationPreset = 995.0F;
  pid.PresetIntegration = pid2.PresetIntegration = true;
  for (int k = 0; k < 600000; ++k) {  // 600 s, twelve integral times
    pid.SetValue = pid2.SetValue = 1000.0F;
    pid.ActValue = static_cast<REAL>(process.y);
    pid2.ActValue = static_cast<REAL>(process2.y);
    KorvanPID(&pid);
    KorvanPID2DOF(&pid2);
    pid.PresetIntegration = pid2.PresetIntegration = false;
    process.Step(pid.Out, 0.001);
    process2.Step(pid2.Out, 0.001);
  }
  EXPECT_GT(std::fabs(1000.0 - process.y), 0.5);  // the REAL integral stalled
  EXPECT_LT(std::fabs(1000.0 - process2.y), 0.01);
}

// ---- Modes and lifecycle -----------------------------------------------------------------------

TEST(PID2DOF, FirstMatchingModeDecidesTheOutput) {
  CycleTime cycle(kCycleMicroseconds);
  struct Row {
    const char* name;
    REAL gain;
    bool hold, manual;
    REAL out;
  };
  // Before the row's call the block has run one automatic step: Out 2 x (5 - 1) + 2 x 0.01 x 4.
  const REAL automatic = 8.0F + 0.08F;
  for (const Row& row :
       {Row{"Manual", 2.0F, false, true, 7.0F}, Row{"ManualOutLimited", 2.0F, false, true, 20.0F},
        Row{"HoldWithManualFreezes", 2.0F, true, true, automatic},
        Row{"Hold", 2.0F, true, false, automatic}, Row{"ZeroGain", 0.0F, false, false, 0.0F},
        Row{"Automatic", 2.0F, false, false, 8.0F + 0.16F}}) {
    KorvanPID2DOFInstance inst = Pid2({row.gain, 1.0F, 0.0F, 0.0F, -20.0F, 20.0F});
    inst.SetValue = 5.0F;
    inst.ActValue = 1.0F;
    inst.FeedForward = 0.0F;
    KorvanPID2DOF(&inst);
    inst.Hold = row.hold;
    inst.Manual = row.manual;
    inst.ManualOut = std::string_view(row.name) == "Manual" ? 7.0F : 25.0F;
    KorvanPID2DOF(&inst);
    EXPECT_FLOAT_EQ(inst.Out, row.out) << row.name;
    EXPECT_EQ(inst.ManualActive, row.manual) << row.name;
    EXPECT_EQ(inst.StatusCode, row.gain == 0.0F ? korvan::kWarnGainZero : 0) << row.name;
  }
}

TEST(PID2DOF, PresetLeavingManualAndInvertActAsInKorvanPID) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPID2DOFInstance inst = Pid2({2.0F, 1.0F, 0.5F, 0.05F, -100.0F, 100.0F, 0.5F, 0.5F});
  inst.SetValue = 4.0F;
  KorvanPID2DOF(&inst);
  inst.IntegrationPreset = 30.0F;
  inst.PresetIntegration = true;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.IntegrationPart, 30.0F);
  EXPECT_EQ(inst.IntegralState, 30.0);
  EXPECT_EQ(inst.LimitDirection, 1);
  inst.ExternalLimit = 1;  // ignored in the step after a preset
  KorvanPID2DOF(&inst);
  EXPECT_GT(inst.IntegrationPart, 30.0F);

  inst.Manual = true;
  KorvanPID2DOF(&inst);
  EXPECT_NE(inst.DerivativePart, 0.0F);
  inst.Manual = false;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.DerivativePart, 0.0F);  // leaving manual clears it; no change since

  // Invert reverses every part: P = -K (b r - y).
  inst.Invert = true;
  inst.Update = true;
  inst.ActValue = 1.0F;
  KorvanPID2DOF(&inst);
  EXPECT_EQ(inst.ControlError, -3.0F);
  EXPECT_EQ(inst.ProportionalPart, -2.0F * (0.5F * 4.0F - 1.0F));
}

TEST(PID2DOF, PublishesTheModelKorvanPIDPublishes) {
  CycleTime cycle(kCycleMicroseconds);
  for (const Settings& s : {Settings{1.5F, 2.0F, 0.5F, 0.05F}, Settings{2.0F}, Settings{0.0F, 1.0F},
                            Settings{1.0F, 3.0F, 1.0F, 0.001F}}) {
    auto pid = Zeroed<KorvanPIDInstance>();
    ParameterisePid(pid, s);
    KorvanPID(&pid);
    KorvanPID2DOFInstance pid2 = Pid2(s);
    pid2.ProportionalWeight = 0.3F;
    KorvanPID2DOF(&pid2);
    ASSERT_NE(pid2.SystemReference, 0U);
    EXPECT_EQ(pid2.StatusCode, pid.StatusCode);
    EXPECT_EQ(korvan::test::Numerator(pid2.SystemReferenceRecord),
              korvan::test::Numerator(pid.SystemReferenceRecord));
    EXPECT_EQ(korvan::test::Denominator(pid2.SystemReferenceRecord),
              korvan::test::Denominator(pid.SystemReferenceRecord));
  }
}

TEST(PID2DOF, DisableClearsEveryInternalFieldAndOutput) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPID2DOFInstance inst = Pid2({2.0F, 0.5F, 0.2F, 0.05F, -1.0F, 1.0F, 0.5F, 0.5F, 0.1F});
  inst.SetValue = 3.0F;
  inst.FeedForward = 0.5F;
  KorvanPID2DOF(&inst);
  KorvanPID2DOF(&inst);
  ASSERT_NE(inst.IntegralState, 0.0);
  inst.Enable = false;
  KorvanPID2DOF(&inst);
  EXPECT_TRUE(korvan::test::ResetExceptLock(inst));
  EXPECT_EQ(inst.FeedForward, 0.5F);
}

}  // namespace
