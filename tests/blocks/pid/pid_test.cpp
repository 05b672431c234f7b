// The PID block: its parameter check and take-over, the operating modes, the preset, the
// published model, and the block closing a loop around a simulated process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "blocks/pid/pid_algorithm.hpp"
#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/refused_sets.hpp"
#include "tests/support/system_reference.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::Coefficients;
using korvan::test::CycleTime;

// Each test body puts this into a CycleTime guard before its first call of the block. kT and the
// literal 0.01 in the derivative test repeat the same 10 ms in seconds, so the three have to
// change together.
constexpr UDINT kCycleMicroseconds = 10000;
constexpr REAL kT = 0.01F;  // the cycle time the block reads from kCycleMicroseconds

// The rows below fill this by position: gain, ti, td, tf, minOut, maxOut. A row with only four
// values keeps the band of -100 to 100 from the defaults, so a new member belongs at the end.
struct Settings {
  REAL gain = 1.0F;
  REAL ti = 0.0F;
  REAL td = 0.0F;
  REAL tf = 0.0F;
  REAL minOut = -100.0F;
  REAL maxOut = 100.0F;
};

// Writes inputs only. The block works with ParametersUsed, MinOutUsed and MaxOutUsed, so a set
// written here to a running block has no effect until a call with an Update edge takes it over.
void Parameterise(KorvanPIDInstance& inst, const Settings& s) {
  inst.Gain = s.gain;
  inst.IntegrationTime = s.ti;
  inst.DerivativeTime = s.td;
  inst.FilterTime = s.tf;
  inst.MinOut = s.minOut;
  inst.MaxOut = s.maxOut;
}

// A zero-filled record, as the application provides it, with Enable TRUE.
KorvanPIDInstance Pid(const Settings& s) {
  KorvanPIDInstance inst;
  // The memset has to come before Parameterise, or it would wipe the parameters. The zeros also
  // make the first call with Enable TRUE an enable edge, and start PreviousError and all parts at
  // 0.
  std::memset(&inst, 0, sizeof inst);
  Parameterise(inst, s);
  inst.Enable = true;
  return inst;
}

// What one automatic step of the PID law makes of the block's present memory.
struct Step {
  REAL out, p, i, d;
  DINT limitState;
};

// Predicts one step without touching the instance, so it must run after the inputs are set and
// before the block's call, which moves PreviousError on. It takes SetValue - ActValue as the error
// and therefore fits only a block that is not inverted. limitDirection is the direction the caller
// expects the block to use in that call.
Step NextStep(const KorvanPIDInstance& inst, DINT limitDirection) {
  // The law reads these values as its memory and overwrites them in place, so they start from the
  // instance's present output, parts and limit state.
  Step s{inst.ControllerOut, inst.ProportionalPart, inst.IntegrationPart, inst.DerivativePart,
         inst.LimitState};
  const REAL error = inst.SetValue - inst.ActValue;
  // The same function gets the same arguments as in the block, which is why the tests can compare
  // the results exactly. ASSERT_EQ cannot stand here, since it needs a function that returns void.
  EXPECT_EQ(
      korvan::PID(&inst.ParametersUsed, error, inst.PreviousError, inst.CycleTime, inst.MinOutUsed,
                  inst.MaxOutUsed, limitDirection, &s.out, &s.p, &s.i, &s.d, &s.limitState),
      0);
  return s;
}

void ExpectParts(const KorvanPIDInstance& inst, REAL p, REAL i, REAL d) {
  EXPECT_EQ(inst.ProportionalPart, p);
  EXPECT_EQ(inst.IntegrationPart, i);
  EXPECT_EQ(inst.DerivativePart, d);
}

// With all times 0 the output is just 2 x error inside the band, for example an error of 2 gives
// 4. It also serves as the valid set that a block runs on before another set is offered.
const Settings kProportional{2.0F, 0.0F, 0.0F, 0.0F, -100.0F, 100.0F};

// ---- Parameter check ---------------------------------------------------------------------------

using RefusedCase = korvan::test::RefusedCase<Settings>;

class PidRefused : public testing::TestWithParam<RefusedCase> {};

// The instance carries the row's set from the start, for the enable case; kProportional and
// Parameterise let the helper run a block on a good set first and then offer it the bad one.
TEST_P(PidRefused, IsAnErrorAtEnableAndAWarningOnALaterUpdate) {
  CycleTime cycle(kCycleMicroseconds);
  korvan::test::ExpectPidRefused(KorvanPID, Parameterise, Pid(GetParam().parameters), kProportional,
                                 GetParam());
}

// The first six rows have one fault each; those about gain and times keep a valid band of -1 to 1
// so that the limits do not answer first. The last four combine faults and fix the order of the
// check: limits, gain, integration, derivative, filter. Row names become test names, so they must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, PidRefused,
                         testing::Values(RefusedCase{"LimitsEqual",
                                                     {1.0F, 0.0F, 0.0F, 0.0F, 5.0F, 5.0F},
                                                     korvan::kErrPidOutputLimits,
                                                     korvan::kWarnPidOutputLimits},
                                         RefusedCase{"LimitsCrossed",
                                                     {1.0F, 0.0F, 0.0F, 0.0F, 6.0F, 5.0F},
                                                     korvan::kErrPidOutputLimits,
                                                     korvan::kWarnPidOutputLimits},
                                         RefusedCase{"GainNegative",
                                                     {-1.0F, 0.0F, 0.0F, 0.0F, -1.0F, 1.0F},
                                                     korvan::kErrPidGainNegative,
                                                     korvan::kWarnPidGainNegative},
                                         RefusedCase{"IntegrationTimeNegative",
                                                     {1.0F, -1.0F, 0.0F, 0.0F, -1.0F, 1.0F},
                                                     korvan::kErrPidIntegrationTimeNegative,
                                                     korvan::kWarnPidIntegrationTimeNegative},
                                         RefusedCase{"DerivativeTimeNegative",
                                                     {1.0F, 0.0F, -1.0F, 0.0F, -1.0F, 1.0F},
                                                     korvan::kErrPidDerivativeTimeNegative,
                                                     korvan::kWarnPidDerivativeTimeNegative},
                                         RefusedCase{"FilterTimeNegative",
                                                     {1.0F, 0.0F, 0.0F, -1.0F, -1.0F, 1.0F},
                                                     korvan::kErrPidFilterTimeNegative,
                                                     korvan::kWarnPidFilterTimeNegative},
                                         RefusedCase{"LimitsCheckedFirst",
                                                     {-1.0F, -1.0F, -1.0F, -1.0F, 1.0F, 1.0F},
                                                     korvan::kErrPidOutputLimits,
                                                     korvan::kWarnPidOutputLimits},
                                         RefusedCase{"GainBeforeTheTimes",
                                                     {-1.0F, -1.0F, -1.0F, -1.0F, -1.0F, 1.0F},
                                                     korvan::kErrPidGainNegative,
                                                     korvan::kWarnPidGainNegative},
                                         RefusedCase{"IntegrationBeforeDerivative",
                                                     {1.0F, -1.0F, -1.0F, -1.0F, -1.0F, 1.0F},
                                                     korvan::kErrPidIntegrationTimeNegative,
                                                     korvan::kWarnPidIntegrationTimeNegative},
                                         RefusedCase{"DerivativeBeforeFilter",
                                                     {1.0F, 0.0F, -1.0F, -1.0F, -1.0F, 1.0F},
                                                     korvan::kErrPidDerivativeTimeNegative,
                                                     korvan::kWarnPidDerivativeTimeNegative}),
                         korvan::test::CaseName{});

struct AcceptedCase {
  const char* name;
  Settings settings;
  // The expected StatusCode: 0, or a warning, which still leaves the block Active and without
  // Error.
  DINT code;
};

class PidAccepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(PidAccepted, TakesTheSetWithItsStatusAtEnableAndOnUpdate) {
  const AcceptedCase& c = GetParam();
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance enabled = Pid(c.settings);
  KorvanPID(&enabled);
  EXPECT_EQ(enabled.StatusCode, c.code);
  EXPECT_TRUE(enabled.Active);
  EXPECT_TRUE(enabled.Busy);
  EXPECT_FALSE(enabled.Error);
  EXPECT_TRUE(enabled.ParametersValid);
  EXPECT_FALSE(enabled.UpdateDone);  // taken on the enable edge with Update FALSE

  // The first call takes a valid set on the enable edge. Only then is the second set a true
  // update, reported by UpdateDone; without that call it would be taken on the enable edge and
  // UpdateDone would stay FALSE.
  KorvanPIDInstance running = Pid(kProportional);
  KorvanPID(&running);
  Parameterise(running, c.settings);
  running.Update = true;
  KorvanPID(&running);
  EXPECT_EQ(running.StatusCode, c.code);
  EXPECT_TRUE(running.Active);
  EXPECT_TRUE(running.UpdateDone);
  EXPECT_EQ(running.ParametersUsed.IntegrationTime, c.settings.ti);  // not raised to one cycle
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PidAccepted,
    testing::Values(AcceptedCase{"Plain", {2.0F, 1.0F, 0.1F, 0.05F}, 0},
                    AcceptedCase{"GainZero", {0.0F, 1.0F, 0.0F, 0.0F}, korvan::kWarnGainZero},
                    AcceptedCase{"GainZeroBeforeShortFilter",
                                 {0.0F, 1.0F, 0.1F, 0.001F},
                                 korvan::kWarnGainZero},
                    AcceptedCase{"FilterBelowOneCycle",
                                 {2.0F, 1.0F, 0.1F, 0.005F},
                                 korvan::kWarnDerivativeFilterTooShort},
                    AcceptedCase{"NoFilterWithDerivative",
                                 {2.0F, 1.0F, 0.1F, 0.0F},
                                 korvan::kWarnDerivativeFilterTooShort},
                    AcceptedCase{"ShortFilterWithoutDerivative", {2.0F, 1.0F, 0.0F, 0.005F}, 0},
                    AcceptedCase{"FilterOfOneCycle", {2.0F, 1.0F, 0.1F, kT}, 0},
                    AcceptedCase{"IntegrationTimeBelowOneCycle", {2.0F, 0.004F, 0.0F, 0.0F}, 0}),
    korvan::test::CaseName{});

// Both controllers see the same errors of 1, 0.5, 3 and -2, starting from 0. The error changes in
// each call, so the one with a filter of one cycle always has something to differentiate and shows
// that the zero comes from the short filter.
TEST(PID, FilterBelowOneCycleKeepsTheDerivativePartAtZero) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance shortFilter = Pid({2.0F, 1.0F, 0.1F, 0.005F});
  KorvanPIDInstance oneCycle = Pid({2.0F, 1.0F, 0.1F, kT});
  for (REAL act : {0.0F, 0.5F, -2.0F, 3.0F}) {
    shortFilter.SetValue = oneCycle.SetValue = 1.0F;
    shortFilter.ActValue = oneCycle.ActValue = act;
    KorvanPID(&shortFilter);
    KorvanPID(&oneCycle);
    EXPECT_EQ(shortFilter.DerivativePart, 0.0F);
    EXPECT_NE(oneCycle.DerivativePart, 0.0F);
  }
}

// The take-over leaves the controller's memory alone: the new set acts from the present state.
TEST(PID, TakeOverKeepsThePartsAndTheLimitState) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid({2.0F, 0.1F, 0.2F, 0.05F, -1.0F, 1.0F});
  inst.SetValue = 3.0F;
  for (int i = 0; i < 5; ++i) {
    KorvanPID(&inst);
  }
  // The check of the integral below depends on this: the error of 3 gives a proportional part of
  // 6, far above MaxOut = 1, so the controller must already stand at its upper limit.
  ASSERT_EQ(inst.LimitState, 1);
  const REAL integral = inst.IntegrationPart;
  inst.Gain = 0.5F;
  inst.MaxOut = 50.0F;
  // Imitates the take-over by hand: only the two changed values are copied into the used set,
  // while parts, PreviousError and LimitState stay. If the block reset any of these on Update, its
  // result would differ from this prediction.
  KorvanPIDInstance taken = inst;
  taken.ParametersUsed.Gain = 0.5F;
  taken.MaxOutUsed = 50.0F;
  const Step expected = NextStep(taken, 0);
  inst.Update = true;
  KorvanPID(&inst);
  EXPECT_EQ(inst.Out, expected.out);
  ExpectParts(inst, expected.p, expected.i, expected.d);
  // Still stopped by the limit state of the old band, although the new band is wide.
  EXPECT_EQ(inst.IntegrationPart, integral);
  // The limit state is renewed at the end of the step, from the new band up to 50, so the next
  // step may integrate again.
  EXPECT_EQ(inst.LimitState, 0);
}

TEST(PID, FirstStepSeesTheWholeErrorAsAStep) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid({2.0F, 0.0F, 0.5F, 0.1F});
  inst.SetValue = 1.5F;
  KorvanPID(&inst);
  // Gain x Td x (1 - exp(-T/Tf)) / T x change of error. With T/Tf = 0.01/0.1 this is 0.09516 /
  // 0.01 x 1.5, about 14.27. Together with the proportional part of 3 it stays inside the band of
  // 100.
  const double kick = 2.0 * 0.5 * (1.0 - std::exp(-0.1)) / 0.01 * 1.5;
  EXPECT_NEAR(inst.DerivativePart, kick, 1e-6 * kick);
  // The zero-filled record starts with PreviousError = 0, which is why the whole 1.5 counted as
  // change; from here on only differences to 1.5 do.
  EXPECT_EQ(inst.PreviousError, 1.5F);
}

TEST(PID, InvertActsFromTheTakeOverOn) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid(kProportional);
  // Invert turns the error round to ActValue - SetValue, here 3 - 1 = 2, and the gain of 2 makes 4
  // of it. It is taken over together with the parameters and not read afresh in each cycle.
  inst.Invert = true;
  inst.SetValue = 1.0F;
  inst.ActValue = 3.0F;
  KorvanPID(&inst);
  EXPECT_EQ(inst.ControlError, 2.0F);
  EXPECT_EQ(inst.Out, 4.0F);
  inst.Invert = false;  // without Update: no effect
  KorvanPID(&inst);
  EXPECT_EQ(inst.ControlError, 2.0F);
  // The edge takes Invert = FALSE over in this same call: 1 - 3 = -2, times 2 gives -4.
  inst.Update = true;
  KorvanPID(&inst);
  EXPECT_EQ(inst.ControlError, -2.0F);
  EXPECT_EQ(inst.Out, -4.0F);
}

// ---- Operating modes ---------------------------------------------------------------------------

enum class Before { Running, ZeroGain, Stopped };
// Where Out comes from: a fresh step of the law, the last ControllerOut, a plain 0 that ignores
// the band, or ManualOut limited to the band.
enum class Output { Pid, Frozen, Zero, Manual };

struct ModeCase {
  const char* name;
  Before before;
  bool hold;
  bool manual;
  REAL manualOut;
  Output output;
  // The value after limiting, for example ManualOut = 50 in a band up to 10 gives 10. Rows with
  // another output leave it at 0 and it is not read.
  REAL manualValue;  // Out for Output::Manual
};

class PidMode : public testing::TestWithParam<ModeCase> {};

// A controller that has run a few automatic steps meets the row's mode in the next call; the
// first row of the mode table whose condition holds decides Out.
TEST_P(PidMode, FirstMatchingModeDecidesTheOutput) {
  const ModeCase& c = GetParam();
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid({2.0F, 0.5F, 0.2F, 0.05F, -10.0F, 10.0F});
  inst.SetValue = 1.0F;
  // The changing process value keeps the derivative part alive. In the first call it is about 40 x
  // 0.181 = 7.25, which with the proportional part of 2 still fits below MaxOut = 10, so the limit
  // does not stop the integral.
  for (REAL act : {0.0F, 0.1F, 0.2F}) {
    inst.ActValue = act;
    KorvanPID(&inst);
  }
  // The checks for untouched and for cleared parts would pass by chance if the parts were 0
  // already.
  ASSERT_NE(inst.DerivativePart, 0.0F);
  ASSERT_NE(inst.IntegrationPart, 0.0F);
  if (c.before == Before::ZeroGain) {
    // Taken in the mode's own call, with a band that does not hold 0.
    Parameterise(inst, {0.0F, 0.5F, 0.2F, 0.05F, 10.0F, 20.0F});
    // The take-over comes before the choice of mode within one call. So the new band of 10 to 20
    // already applies to ManualOut = 3, which becomes 10, and the zero gain already forces Out to
    // 0.
    inst.Update = true;
  } else if (c.before == Before::Stopped) {
    // The used parameters stay valid here, so the stored status alone must keep the controller
    // stopped.
    inst.AlgorithmStatus = korvan::kPidLimitsCrossed;  // as a failed step leaves it
  }
  inst.ActValue = 0.6F;
  inst.Hold = c.hold;
  inst.Manual = c.manual;
  inst.ManualOut = c.manualOut;
  // Taken after the new inputs are set and before the call: NextStep needs the new ActValue of 0.6
  // together with the PreviousError of the old 0.2.
  const KorvanPIDInstance before = inst;
  KorvanPID(&inst);

  switch (c.output) {
    case Output::Pid:
      EXPECT_EQ(inst.Out, NextStep(before, 0).out);
      break;
    case Output::Frozen:
      EXPECT_EQ(inst.Out, before.ControllerOut);
      break;
    case Output::Zero:
      EXPECT_EQ(inst.Out, 0.0F);
      break;
    case Output::Manual:
      EXPECT_EQ(inst.Out, c.manualValue);
      break;
  }
  // Outside automatic the parts rest: hold, manual and even a zero gain keep them as they were. A
  // stopped controller is the exception and has them at 0, also while manual mode supplies Out.
  if (c.output == Output::Pid) {
    EXPECT_NE(inst.IntegrationPart, before.IntegrationPart);
  } else if (c.before == Before::Stopped) {
    ExpectParts(inst, 0.0F, 0.0F, 0.0F);
  } else {
    ExpectParts(inst, before.ProportionalPart, before.IntegrationPart, before.DerivativePart);
    EXPECT_EQ(inst.LimitState, before.LimitState);
  }
  // The error follows the inputs in every mode.
  EXPECT_EQ(inst.ControlError, 1.0F - 0.6F);
  // Keeping PreviousError current in all modes means that a return to automatic differentiates one
  // cycle's change, not everything since the mode was entered.
  EXPECT_EQ(inst.PreviousError, 1.0F - 0.6F);
  // Follows the input even in the row with Hold and Manual both TRUE, where Out is frozen and
  // ManualOut is not used.
  EXPECT_EQ(inst.ManualActive, c.manual);
}

// The rows with two conditions fix the precedence: Hold with Manual freezes; Manual alone wins
// over a zero gain and over a stopped controller; both of those win over Hold alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PidMode,
    testing::Values(
        ModeCase{"Automatic", Before::Running, false, false, 0.0F, Output::Pid, 0.0F},
        ModeCase{"Hold", Before::Running, true, false, 0.0F, Output::Frozen, 0.0F},
        ModeCase{"Manual", Before::Running, false, true, 3.0F, Output::Manual, 3.0F},
        ModeCase{"ManualAboveMaxOut", Before::Running, false, true, 50.0F, Output::Manual, 10.0F},
        ModeCase{"ManualBelowMinOut", Before::Running, false, true, -50.0F, Output::Manual, -10.0F},
        ModeCase{"HoldAndManualFreeze", Before::Running, true, true, 3.0F, Output::Frozen, 0.0F},
        ModeCase{"ZeroGainOutsideTheBand", Before::ZeroGain, false, false, 0.0F, Output::Zero,
                 0.0F},
        ModeCase{"ZeroGainBeforeHold", Before::ZeroGain, true, false, 0.0F, Output::Zero, 0.0F},
        ModeCase{"ManualBeforeZeroGain", Before::ZeroGain, false, true, 3.0F, Output::Manual,
                 10.0F},
        ModeCase{"Stopped", Before::Stopped, false, false, 0.0F, Output::Zero, 0.0F},
        ModeCase{"StoppedBeforeHold", Before::Stopped, true, false, 0.0F, Output::Zero, 0.0F},
        ModeCase{"ManualBeforeStopped", Before::Stopped, false, true, 50.0F, Output::Manual,
                 10.0F}),
    korvan::test::CaseName{});

// Here the gain is 0 from the enable edge on, so the parts never leave 0, unlike in the mode
// table, where they keep older values. Out ignores the band of 10 to 20, and the warning stays up
// in each cycle, not just in the one that took the set.
TEST(PID, ZeroGainKeepsOutAtZeroInEveryCycle) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid({0.0F, 1.0F, 0.0F, 0.0F, 10.0F, 20.0F});
  for (REAL act : {0.0F, 5.0F, -5.0F}) {
    inst.SetValue = 1.0F;
    inst.ActValue = act;
    KorvanPID(&inst);
    EXPECT_EQ(inst.Out, 0.0F);
    EXPECT_EQ(inst.StatusCode, korvan::kWarnGainZero);
    ExpectParts(inst, 0.0F, 0.0F, 0.0F);
  }
}

// A step that fails leaves the controller stopped with output 0 until parameters are taken
// over again. The parameter check makes this unreachable with the inputs, so the tests damage the
// taken-over copies; a negative gain cannot be damaged in, as the zero-gain mode comes first.
struct StopCase {
  const char* name;
  // A plain function pointer, so the rows can use lambdas as long as these capture nothing.
  void (*damage)(KorvanPIDInstance&);
  DINT code;
};

class PidStop : public testing::TestWithParam<StopCase> {};

TEST_P(PidStop, AFailedStepStopsTheControllerUntilTheNextTakeOver) {
  const StopCase& c = GetParam();
  CycleTime cycle(kCycleMicroseconds);
  const Settings settings{2.0F, 0.5F, 0.2F, 0.05F, -10.0F, 10.0F};
  KorvanPIDInstance inst = Pid(settings);
  inst.SetValue = 1.0F;
  KorvanPID(&inst);
  // Shows that the controller was really working, so the 0 after the damage is an effect of the
  // failed step.
  ASSERT_NE(inst.Out, 0.0F);
  c.damage(inst);
  KorvanPID(&inst);
  EXPECT_EQ(inst.StatusCode, c.code);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);
  EXPECT_FALSE(inst.Busy);
  EXPECT_NE(inst.AlgorithmStatus, 0);
  EXPECT_EQ(inst.Out, 0.0F);
  ExpectParts(inst, 0.0F, 0.0F, 0.0F);

  // A second call with another error: the status code, the output of 0 and the cleared parts must
  // last beyond the cycle in which the step failed.
  inst.ActValue = 0.5F;
  KorvanPID(&inst);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.StatusCode, c.code);
  ExpectParts(inst, 0.0F, 0.0F, 0.0F);

  // The inputs were never damaged, only the used copies, so it is the Update edge that repairs
  // them. The row that sets CycleTime to 0 passes only because this call sets the cycle time again
  // as well.
  Parameterise(inst, settings);
  inst.Update = true;
  KorvanPID(&inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.AlgorithmStatus, 0);
  EXPECT_NE(inst.Out, 0.0F);
}

// Each row breaks one value that the step itself checks. The limits row makes both limits 10,
// since an empty band fails just as a crossed one does.
INSTANTIATE_TEST_SUITE_P(
    Cases, PidStop,
    testing::Values(StopCase{"SampleTime", [](KorvanPIDInstance& i) { i.CycleTime = 0.0F; },
                             korvan::kErrPidSampleTime},
                    StopCase{"IntegrationTime",
                             [](KorvanPIDInstance& i) { i.ParametersUsed.IntegrationTime = -1.0F; },
                             korvan::kErrPidIntegrationTimeNegative},
                    StopCase{"DerivativeTime",
                             [](KorvanPIDInstance& i) { i.ParametersUsed.DerivativeTime = -1.0F; },
                             korvan::kErrPidDerivativeTimeNegative},
                    StopCase{"FilterTime",
                             [](KorvanPIDInstance& i) { i.ParametersUsed.FilterTime = -1.0F; },
                             korvan::kErrPidFilterTimeNegative},
                    StopCase{"Limits", [](KorvanPIDInstance& i) { i.MinOutUsed = i.MaxOutUsed; },
                             korvan::kErrPidOutputLimits}),
    korvan::test::CaseName{});

TEST(PID, LeavingManualClearsTheDerivativePartAndResumesTheIntegral) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid({2.0F, 0.5F, 0.2F, 0.05F});
  inst.SetValue = 1.0F;
  for (REAL act : {0.0F, 0.1F, 0.2F}) {
    inst.ActValue = act;
    KorvanPID(&inst);
  }
  const REAL integral = inst.IntegrationPart;
  const REAL derivative = inst.DerivativePart;
  ASSERT_NE(derivative, 0.0F);

  inst.Manual = true;
  inst.ManualOut = 5.0F;
  // While Manual is TRUE the parts stand still but PreviousError follows: it ends at 1 - 0.45 =
  // 0.55.
  for (REAL act : {0.3F, 0.45F}) {
    inst.ActValue = act;
    KorvanPID(&inst);
    EXPECT_EQ(inst.Out, 5.0F);
    EXPECT_EQ(inst.IntegrationPart, integral);
    EXPECT_EQ(inst.DerivativePart, derivative);
  }

  inst.Manual = false;
  inst.ActValue = 0.5F;
  // Copied after the inputs for the next call are set. The change to be differentiated is then 0.5
  // - 0.55 = -0.05, not the -0.3 since automatic was left, and it starts from a derivative part of
  // 0 because leaving manual drops the old one.
  KorvanPIDInstance cleared = inst;
  cleared.DerivativePart = 0.0F;
  const Step expected = NextStep(cleared, 0);  // differentiates the last cycle's change only
  KorvanPID(&inst);
  EXPECT_EQ(inst.DerivativePart, expected.d);
  EXPECT_EQ(inst.IntegrationPart, expected.i);
  EXPECT_EQ(inst.Out, expected.out);
  EXPECT_FALSE(inst.ManualActive);
}

TEST(PID, LeavingHoldKeepsTheDerivativePart) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid({2.0F, 0.5F, 0.2F, 0.05F});
  inst.SetValue = 1.0F;
  KorvanPID(&inst);
  inst.Hold = true;
  inst.ActValue = 0.3F;
  KorvanPID(&inst);
  inst.Hold = false;
  inst.ActValue = 0.4F;
  // The counterpart to leaving manual: nothing is cleared in the prediction, so the old derivative
  // part carries on. PreviousError followed during hold, so the change is 0.6 - 0.7 = -0.1.
  const Step expected = NextStep(inst, 0);
  KorvanPID(&inst);
  EXPECT_EQ(inst.DerivativePart, expected.d);
  EXPECT_EQ(inst.Out, expected.out);
}

// ---- Integral preset ---------------------------------------------------------------------------

struct PresetCase {
  const char* name;
  REAL actValue;  // SetValue is 1
  DINT externalLimit;
  // The sign of the error, or externalLimit when the error is 0: with actValue = 3 the error is -2
  // and the direction -1.
  DINT directionAtTheEdge;
};

class PidPreset : public testing::TestWithParam<PresetCase> {};

TEST_P(PidPreset, LoadsThePresetThenIntegratesFreelyForOneStep) {
  const PresetCase& c = GetParam();
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid({2.0F, 0.5F, 0.0F, 0.0F});
  inst.SetValue = 1.0F;
  inst.ActValue = c.actValue;
  inst.ExternalLimit = c.externalLimit;
  inst.IntegrationPreset = 7.5F;
  // This call uses up the enable edge with PresetIntegration FALSE, so the next call sees a clean
  // rising edge in automatic mode.
  KorvanPID(&inst);

  inst.PresetIntegration = true;
  KorvanPID(&inst);
  EXPECT_EQ(inst.IntegrationPart, 7.5F);
  EXPECT_EQ(inst.PresetValueUsed, 7.5F);
  // A direction equal to the sign of the error blocks integration for this step, which is why the
  // integral is exactly 7.5 and not 7.5 plus one increment. With an error of 0 there is nothing to
  // add, so the external direction can stay.
  EXPECT_EQ(inst.LimitDirection, c.directionAtTheEdge);
  // The derivative time is 0, so Out has just two parts: an error of 1 gives 2 + 7.5 = 9.5, well
  // inside the default band.
  EXPECT_EQ(inst.Out, inst.ProportionalPart + 7.5F);

  inst.IntegrationPreset = -3.0F;  // latched at the edge: no effect now
  // For the one call after the edge the direction is 0, whatever ExternalLimit says, so the
  // integral can move off the preset in either direction.
  const Step free = NextStep(inst, 0);
  KorvanPID(&inst);
  EXPECT_EQ(inst.LimitDirection, 0);
  EXPECT_EQ(inst.IntegrationPart, free.i);
  if (inst.ControlError != 0.0F) {
    EXPECT_NE(inst.IntegrationPart, 7.5F);  // integrates although ExternalLimit would block
  }

  // From the third call on ExternalLimit counts again. With an error of 1, a limit of 1 stops the
  // integral, while -1 lets it go on rising.
  const Step limited = NextStep(inst, c.externalLimit);
  KorvanPID(&inst);
  EXPECT_EQ(inst.LimitDirection, c.externalLimit);
  EXPECT_EQ(inst.IntegrationPart, limited.i);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PidPreset,
    testing::Values(PresetCase{"PositiveErrorDownstreamUp", 0.0F, 1, 1},
                    PresetCase{"NegativeErrorDownstreamDown", 2.0F, -1, -1},
                    PresetCase{"PositiveErrorOverridesDownstreamDown", 0.0F, -1, 1},
                    PresetCase{"NegativeErrorWithoutDownstreamLimit", 3.0F, 0, -1},
                    PresetCase{"ZeroErrorKeepsTheDownstreamDirection", 1.0F, -1, -1}),
    korvan::test::CaseName{});

TEST(PID, PresetEdgeOutsideAutomaticIsIgnoredAndNotRemembered) {
  CycleTime cycle(kCycleMicroseconds);
  // The first pass enters hold and the second manual, never both, so each mode has to ignore the
  // edge by itself.
  for (const bool hold : {true, false}) {
    KorvanPIDInstance inst = Pid({2.0F, 0.5F, 0.0F, 0.0F});
    inst.SetValue = 1.0F;
    KorvanPID(&inst);
    const REAL integral = inst.IntegrationPart;
    inst.Hold = hold;
    inst.Manual = !hold;
    inst.IntegrationPreset = 50.0F;
    inst.PresetIntegration = true;
    KorvanPID(&inst);
    EXPECT_EQ(inst.IntegrationPart, integral) << (hold ? "hold" : "manual");
    EXPECT_FALSE(inst.PresetDone);

    inst.Hold = false;
    inst.Manual = false;  // PresetIntegration still TRUE: no edge any more
    // Predicted from the block's own small integral; a preset that had been remembered would give
    // 50 instead. The derivative time is 0, so the clearing after manual plays no part.
    const Step expected = NextStep(inst, 0);
    KorvanPID(&inst);
    EXPECT_EQ(inst.IntegrationPart, expected.i);
    EXPECT_NE(inst.IntegrationPart, 50.0F);
  }
}

// ---- Published model ---------------------------------------------------------------------------

struct RecordCase {
  const char* name;
  Settings settings;
  // The index is the power of s. The numerator is K, K(Ti + Tf), K Ti(Tf + Td) and the denominator
  // 0, Ti, Ti Tf. In the row Full: 2, 2 x 3.25 = 6.5, 2 x 3 x 0.75 = 4.5 over 0, 3, 0.75.
  Coefficients numerator;
  Coefficients denominator;
};

class PidRecord : public testing::TestWithParam<RecordCase> {};

void ExpectModel(const KorvanPIDInstance& inst, const RecordCase& c) {
  const SystemReferenceRecordType* record = korvan::test::PublishedRecord(inst.SystemReference);
  // Has to be an ASSERT, since the record is dereferenced below. The reference points into the
  // instance itself, so an instance must stay in place once the block has been called; copies are
  // good for comparison only.
  ASSERT_EQ(record, &inst.SystemReferenceRecord);
  EXPECT_TRUE(korvan::test::Complete(*record));
  EXPECT_EQ(korvan::test::Numerator(*record), c.numerator);
  EXPECT_EQ(korvan::test::Denominator(*record), c.denominator);
  // The coefficients contain the times themselves and describe a model in s, so SampleTime is 0
  // although the block runs every 10 ms.
  EXPECT_EQ(record->SampleTime, 0.0F);
  EXPECT_FALSE(inst.RecordWritePending);
}

TEST_P(PidRecord, PublishesTheControllerAfterEveryTakeOver) {
  const RecordCase& c = GetParam();
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid(c.settings);
  KorvanPID(&inst);
  ExpectModel(inst, c);

  // Rewritten over another model, including the elements a zero gain clears.
  KorvanPIDInstance updated = Pid({3.0F, 1.0F, 1.0F, 1.0F});
  // This first model fills all elements that the block can use: 3, 6, 6 over 0, 1, 1. An element
  // the second take-over failed to rewrite would therefore show.
  KorvanPID(&updated);
  Parameterise(updated, c.settings);
  updated.Update = true;
  KorvanPID(&updated);
  ExpectModel(updated, c);
}

// Less than half a cycle. The row that uses it spells its products out in REAL and in a set order,
// because the comparison is exact and another grouping could round differently.
constexpr REAL kShortTi = 0.004F;

INSTANTIATE_TEST_SUITE_P(Cases, PidRecord,
                         testing::Values(RecordCase{"Full",
                                                    {2.0F, 3.0F, 0.5F, 0.25F},
                                                    {2.0F, 6.5F, 4.5F, 0.0F, 0.0F, 0.0F},
                                                    {0.0F, 3.0F, 0.75F, 0.0F, 0.0F, 0.0F}},
                                         RecordCase{"ZeroGain", {0.0F, 3.0F, 0.5F, 0.25F}, {}, {}},
                                         RecordCase{"NoIntegralActionAllZeroDenominator",
                                                    {2.0F, 0.0F, 0.5F, 0.25F},
                                                    {2.0F, 0.5F, 0.0F, 0.0F, 0.0F, 0.0F},
                                                    {}},
                                         RecordCase{"NoDerivativeAction",
                                                    {1.5F, 2.0F, 0.0F, 0.0F},
                                                    {1.5F, 3.0F, 0.0F, 0.0F, 0.0F, 0.0F},
                                                    {0.0F, 2.0F, 0.0F, 0.0F, 0.0F, 0.0F}},
                                         RecordCase{
                                             "IntegrationTimeAsTakenNotRaised",
                                             {2.0F, kShortTi, 0.0F, 0.02F},
                                             {2.0F, 2.0F * (kShortTi + 0.02F),
                                              (2.0F * kShortTi) * 0.02F, 0.0F, 0.0F, 0.0F},
                                             {0.0F, kShortTi, kShortTi * 0.02F, 0.0F, 0.0F, 0.0F}}),
                         korvan::test::CaseName{});

// ---- Resets, bad input, allocation -------------------------------------------------------------

TEST(PID, DisableClearsEveryInternalFieldAndOutput) {
  CycleTime cycle(kCycleMicroseconds);
  // The calls before the disable drive the block through limiting, inversion, an update, a preset
  // and manual mode, so that many fields differ from 0; a field that was 0 all along would prove
  // nothing about the reset.
  KorvanPIDInstance inst = Pid({2.0F, 0.5F, 0.2F, 0.05F, -1.0F, 1.0F});
  inst.SetValue = 3.0F;
  inst.Invert = true;
  KorvanPID(&inst);
  inst.PresetIntegration = true;
  inst.Update = true;
  KorvanPID(&inst);
  inst.Manual = true;
  KorvanPID(&inst);
  // The published reference must exist first, or its clearing would go untested.
  ASSERT_NE(inst.SystemReference, 0U);

  inst.Enable = false;
  KorvanPID(&inst);
  EXPECT_TRUE(korvan::test::ResetExceptLock(inst));
  EXPECT_EQ(inst.SetValue, 3.0F);  // inputs are the application's
  EXPECT_TRUE(inst.Manual);
}

// The loops over v check no values, only that the calls complete. 3e38 is finite, but doubling it
// with the gain overflows REAL, and infinity minus infinity gives NaN.
TEST(PID, NonFiniteInputsStayDefined) {
  CycleTime cycle(kCycleMicroseconds);
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  const REAL inf = std::numeric_limits<REAL>::infinity();
  for (REAL v : {nan, inf, -inf, 3e38F}) {
    KorvanPIDInstance inst = Pid({2.0F, 0.5F, 0.2F, 0.05F, -10.0F, 10.0F});
    // The remainders mix the inputs: both are v in call 0, only SetValue in calls 2 and 4, only
    // ActValue in call 3. Calls 1 and 5 have ordinary values and run on whatever memory the bad
    // ones left. Call 2 adds the preset edge and call 4 manual mode.
    for (int call = 0; call < 6; ++call) {
      inst.SetValue = call % 2 == 0 ? v : 1.0F;
      inst.ActValue = call % 3 == 0 ? v : 0.0F;
      inst.ManualOut = v;
      inst.IntegrationPreset = v;
      inst.PresetIntegration = call == 2;
      inst.Manual = call == 4;
      // The smallest DINT has no positive counterpart, so a plain negation of the direction would
      // overflow.
      inst.ExternalLimit = call % 2 == 0 ? std::numeric_limits<DINT>::min() : 1;
      KorvanPID(&inst);
    }
    KorvanPIDInstance nonsense = Pid({v, v, v, v, v, 10.0F});
    nonsense.SetValue = 1.0F;
    KorvanPID(&nonsense);
    // Offers the same set a second time through the update path, after the enable path has dealt
    // with it.
    nonsense.Update = true;
    KorvanPID(&nonsense);
  }
  // A gain that is not a number is refused: no controller, no published system.
  KorvanPIDInstance noGain = Pid({nan, 1.0F, 0.0F, 0.0F});
  noGain.SetValue = 1.0F;
  KorvanPID(&noGain);
  EXPECT_FALSE(noGain.Active);
  // A NaN compares false with everything, so a check written as Gain < 0 would let it pass. The
  // block reports it under the code for a negative gain.
  EXPECT_EQ(noGain.StatusCode, korvan::kErrPidGainNegative);
  EXPECT_EQ(noGain.Out, 0.0F);
  EXPECT_EQ(korvan::test::Numerator(noGain.SystemReferenceRecord), Coefficients{});
}

TEST(PID, SteadyCallsAllocateNothing) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Pid({2.0F, 0.5F, 0.2F, 0.05F});
  // Runs before the counter exists, so whatever the enabling call requests is not counted.
  KorvanPID(&inst);
  const korvan::test::AllocationCounter counter;
  for (int i = 0; i < 1000; ++i) {
    inst.ActValue = (i % 2 == 0) ? 0.25F : -0.25F;
    // TRUE for one call in a hundred and FALSE in between, which gives ten separate edges. The
    // take-over and its rewriting of the published model are thus covered by the count too.
    inst.Update = i % 100 == 0;
    KorvanPID(&inst);
  }
  EXPECT_EQ(counter.HeapAllocations(), 0U);
  EXPECT_EQ(counter.MemoryRequests(), 0U);
}

// ---- Closed loop -------------------------------------------------------------------------------

// A first-order lag Ks / (1 + tau s), sampled exactly with the output held between samples.
struct Lag {
  double gain;
  double timeConstant;
  double y = 0.0;

  // With u held, y moves the share 1 - a of the way towards gain x u. For a gain of 2, a time
  // constant of 1.5 s and 10 ms, a is about 0.9934, so u = 10 takes y from 0 to about 0.133 on its
  // way to 20. The state stays in double; only the returned value is rounded.
  REAL Step(REAL u, double sampleTime) {
    const double a = std::exp(-sampleTime / timeConstant);
    y = a * y + (1.0 - a) * gain * u;
    return static_cast<REAL>(y);
  }
};

TEST(PID, ClosesTheLoopWithoutSteadyStateErrorOrWindUp) {
  CycleTime cycle(kCycleMicroseconds);
  constexpr REAL kMaxOut = 10.0F;
  KorvanPIDInstance pid = Pid({1.2F, 1.5F, 0.1F, 0.05F, -kMaxOut, kMaxOut});
  Lag process{2.0, 1.5};
  auto run = [&](int cycles) {
    for (int i = 0; i < cycles; ++i) {
      // The block acts on the process value of the previous cycle, and its output is then held for
      // one sample. The process needs Out, so the order cannot be swapped.
      KorvanPID(&pid);
      pid.ActValue = process.Step(pid.Out, kT);
    }
  };

  pid.SetValue = 5.0F;
  // 3000 cycles are 30 s, or 20 time constants of the process. The gain of 2 means that Out has to
  // settle at 2.5, which only the integral part can hold at an error of 0.
  run(3000);
  EXPECT_NEAR(pid.ActValue, 5.0F, 1e-4F);
  EXPECT_EQ(pid.LimitState, 0);

  // Out of reach: the process can give at most Ks x MaxOut = 20.
  pid.SetValue = 50.0F;
  run(100);
  EXPECT_EQ(pid.Out, kMaxOut);
  EXPECT_EQ(pid.LimitState, 1);
  // Read once the output is at its limit. The process stays below 20, so the error stays above 30
  // and the proportional part alone above 36, which keeps the output there for the whole next run.
  const REAL integral = pid.IntegrationPart;
  run(2000);
  EXPECT_EQ(pid.Out, kMaxOut);
  EXPECT_EQ(pid.IntegrationPart, integral);  // integration stopped at the limit

  pid.SetValue = 10.0F;  // below the process value: the error changes sign
  // One cycle must be enough to leave the upper limit: the error falls from about 30 to -10 and
  // the proportional part from 36 to -12. An integral that had run on for those 20 s would have
  // grown by about 480 and held Out at 10.
  run(1);
  EXPECT_LT(pid.Out, kMaxOut);
  // Excludes only the upper limit, because the jump in the error may drive the output as far as
  // the lower one.
  EXPECT_NE(pid.LimitState, 1);
  run(2000);
  EXPECT_NEAR(pid.ActValue, 10.0F, 1e-4F);
}

}  // namespace
