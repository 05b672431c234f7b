// The step tuner on a test process: a rest level with drift and noise plus a first-order lag.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"
#include "tests/support/tuning_process.hpp"

namespace {

using korvan::test::CaseName;
using korvan::test::CycleTime;
using korvan::test::TuningProcess;

// 0.1 s and a settling time of 10 s: a window of 100 samples.
constexpr UDINT kCycleMicroseconds = 100000;

struct Setup {
  REAL settlingTime = 10.0F;
  REAL maxStepTime = 0.0F;
  REAL minActValue = 0.0F;
  REAL maxActValue = 0.0F;
  REAL stepHeight = 2.0F;
};

KorvanStepTuningInstance Tuner(const Setup& s) {
  KorvanStepTuningInstance inst{};
  inst.SettlingTime = s.settlingTime;
  inst.MaxStepTime = s.maxStepTime;
  inst.MinActValue = s.minActValue;
  inst.MaxActValue = s.maxActValue;
  inst.StepHeight = s.stepHeight;
  inst.Enable = true;
  return inst;
}

// One cycle: the tuner reads the process, then the process holds the tuner's output.
void Call(KorvanStepTuningInstance& inst, TuningProcess& process) {
  inst.ActValue = process.Value();
  KorvanStepTuning(&inst);
  process.Advance(inst.Out);
}

// Calls until `done` holds after a call; returns the calls made, or -1.
template <class Done>
int CallUntil(KorvanStepTuningInstance& inst, TuningProcess& process, Done done,
              int maxCalls = 20000) {
  for (int calls = 1; calls <= maxCalls; ++calls) {
    Call(inst, process);
    if (done()) {
      return calls;
    }
  }
  return -1;
}

void CallTimes(KorvanStepTuningInstance& inst, TuningProcess& process, int calls) {
  for (int i = 0; i < calls; ++i) {
    Call(inst, process);
  }
}

// ---- Parameters -------------------------------------------------------------------------------

struct CheckRow {
  const char* name;
  Setup setup;
  DINT error;  // 0: accepted
  DINT warning;
  UINT windowSamples;  // when accepted
};

class StepTuningCheck : public testing::TestWithParam<CheckRow> {};

// At 0.125 s a window of 8192 s is 65536 samples, one more than the counter holds.
TEST_P(StepTuningCheck, RefusesAsErrorThenAsWarning) {
  CycleTime cycle(125000);
  const CheckRow row = GetParam();
  auto inst = Tuner(row.setup);
  KorvanStepTuning(&inst);
  if (row.error == 0) {
    EXPECT_EQ(inst.StatusCode, 0);
    EXPECT_TRUE(inst.Active);
    EXPECT_EQ(inst.WindowSamples, row.windowSamples);
    EXPECT_EQ(inst.TuningPhase, 1);
    return;
  }
  EXPECT_EQ(inst.StatusCode, row.error);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);
  EXPECT_EQ(inst.TuningPhase, 0);

  const auto good = Tuner({});
  inst.SettlingTime = good.SettlingTime;
  inst.MaxStepTime = good.MaxStepTime;
  inst.MinActValue = good.MinActValue;
  inst.MaxActValue = good.MaxActValue;
  inst.Update = true;
  KorvanStepTuning(&inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.WindowSamples, 80);
  inst.Update = false;
  KorvanStepTuning(&inst);

  inst.SettlingTime = row.setup.settlingTime;
  inst.MaxStepTime = row.setup.maxStepTime;
  inst.MinActValue = row.setup.minActValue;
  inst.MaxActValue = row.setup.maxActValue;
  inst.Update = true;
  KorvanStepTuning(&inst);
  EXPECT_EQ(inst.StatusCode, row.warning);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.UpdateDone);
  EXPECT_EQ(inst.WindowSamples, 80);
  EXPECT_EQ(inst.SettlingTimeUsed, 10.0F);
}

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
using korvan::kErrActValueBand;
using korvan::kErrMaxStepTimeNegative;
using korvan::kErrSettlingTimeInvalid;
using korvan::kWarnActValueBand;
using korvan::kWarnMaxStepTimeNegative;
using korvan::kWarnSettlingTimeInvalid;

INSTANTIATE_TEST_SUITE_P(
    Cases, StepTuningCheck,
    testing::Values(
        CheckRow{"SettlingTimeZero", {0.0F}, kErrSettlingTimeInvalid, kWarnSettlingTimeInvalid, 0},
        CheckRow{
            "SettlingTimeNegative", {-1.0F}, kErrSettlingTimeInvalid, kWarnSettlingTimeInvalid, 0},
        CheckRow{"SettlingTimeNaN", {kNaN}, kErrSettlingTimeInvalid, kWarnSettlingTimeInvalid, 0},
        CheckRow{
            "SettlingTimeInfinite", {kInf}, kErrSettlingTimeInvalid, kWarnSettlingTimeInvalid, 0},
        CheckRow{"Window65536", {8192.0F}, kErrSettlingTimeInvalid, kWarnSettlingTimeInvalid, 0},
        CheckRow{"Window65535", {8191.875F}, 0, 0, 65535},
        CheckRow{"WindowBelowOneSample", {0.1F}, 0, 0, 0},
        CheckRow{"MaxStepTimeNegative",
                 {10.0F, -1.0F},
                 kErrMaxStepTimeNegative,
                 kWarnMaxStepTimeNegative,
                 0},
        CheckRow{"BandEmpty", {10.0F, 0.0F, 5.0F, 5.0F}, kErrActValueBand, kWarnActValueBand, 0},
        CheckRow{"BandCrossed", {10.0F, 0.0F, 10.0F, 0.0F}, kErrActValueBand, kWarnActValueBand, 0},
        CheckRow{"BandOff", {10.0F, 0.0F, 0.0F, 0.0F}, 0, 0, 80},
        CheckRow{"BandFromZero", {10.0F, 0.0F, 0.0F, 100.0F}, 0, 0, 80},
        // The first failing check reports: the settling time before the band.
        CheckRow{"FirstFailureReports",
                 {-1.0F, -1.0F, 5.0F, 5.0F},
                 kErrSettlingTimeInvalid,
                 kWarnSettlingTimeInvalid,
                 0}),
    CaseName());

// ---- Settling window --------------------------------------------------------------------------

struct DisturbanceRow {
  const char* name;
  int sample;  // first settling sample of the disturbance
  int length;  // samples of 1.0 above the rest
  bool counted;
};

class StepTuningNoise : public testing::TestWithParam<DisturbanceRow> {};

// The window of 100 samples measures the noise from sample 50 on, and the step follows in the
// call after the 100th sample. An isolated spike is no noise: it is taken out as an outlier.
TEST_P(StepTuningNoise, CountsTheSecondHalfOnly) {
  CycleTime cycle(kCycleMicroseconds);
  const DisturbanceRow row = GetParam();
  auto inst = Tuner({});
  TuningProcess process{5.0F};
  KorvanStepTuning(&inst);
  inst.Start = true;
  Call(inst, process);  // the start: no settling sample yet
  EXPECT_EQ(inst.TuningPhase, 2);
  EXPECT_EQ(inst.SettlingSamples, 0);
  for (int k = 1; k <= 100; ++k) {
    process.noise = (k >= row.sample && k < row.sample + row.length) ? 1.0F : 0.0F;
    Call(inst, process);
    if (k < 100) {
      EXPECT_EQ(inst.SettlingSamples, k);
      EXPECT_EQ(inst.TuningPhase, 2);
    }
  }
  EXPECT_EQ(inst.TuningPhase, 3);
  EXPECT_EQ(inst.SettlingSamples, 0);
  EXPECT_EQ(inst.Out, 0.0F);
  // Uncounted, the pair still leaves the line fit a residual of a few tenths to settle.
  if (row.counted) {
    EXPECT_NEAR(inst.MaxResidual, 1.0F, 1.0E-3F);
  } else {
    EXPECT_LT(inst.MaxResidual, 0.5F);
  }
  EXPECT_EQ(inst.Outliers, row.length == 1 ? 1U : 0U);
  Call(inst, process);
  EXPECT_EQ(inst.Out, 2.0F);
  EXPECT_EQ(inst.StepTime, 0.1F);
}

INSTANTIATE_TEST_SUITE_P(Disturbances, StepTuningNoise,
                         testing::Values(DisturbanceRow{"PairAtSample48", 48, 2, false},
                                         DisturbanceRow{"PairAtSample50", 50, 2, true},
                                         DisturbanceRow{"SpikeAtSample70", 70, 1, false}),
                         CaseName());

struct DriftRow {
  const char* name;
  REAL drift;  // units per second
  bool atRest;
};

class StepTuningRest : public testing::TestWithParam<DriftRow> {};

TEST_P(StepTuningRest, RefusesADriftOf06PerSecond) {
  CycleTime cycle(kCycleMicroseconds);
  const DriftRow row = GetParam();
  auto inst = Tuner({});
  TuningProcess process{5.0F, row.drift};
  inst.Start = true;
  Call(inst, process);
  CallTimes(inst, process, 100);
  EXPECT_NEAR(inst.DriftRate, row.drift, 1.0E-4F);
  if (row.atRest) {
    EXPECT_EQ(inst.TuningPhase, 3);
    EXPECT_EQ(inst.StatusCode, 0);
    return;
  }
  EXPECT_EQ(inst.StatusCode, korvan::kErrProcessNotAtRest);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_EQ(inst.TuningPhase, 0);
  EXPECT_EQ(inst.Out, 0.0F);
  // Stopped: Start falling and rising does nothing until a take-over.
  inst.Start = false;
  Call(inst, process);
  inst.Start = true;
  Call(inst, process);
  EXPECT_EQ(inst.TuningPhase, 0);
  inst.Update = true;
  Call(inst, process);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.TuningPhase, 1);
}

INSTANTIATE_TEST_SUITE_P(Drifts, StepTuningRest,
                         testing::Values(DriftRow{"Still", 0.0F, true},
                                         DriftRow{"Rising05", 0.5F, true},
                                         DriftRow{"Falling05", -0.5F, true},
                                         DriftRow{"Rising06", 0.6F, false},
                                         DriftRow{"Falling06", -0.6F, false}),
                         CaseName());

// The step starts from the fitted line's value at the last window sample.
TEST(StepTuning, TakesTheSettledValueFromTheLine) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({});
  TuningProcess process{5.0F, 0.1F};
  inst.Start = true;
  Call(inst, process);
  CallTimes(inst, process, 99);
  const REAL lastWindowSample = process.Value();
  Call(inst, process);
  ASSERT_EQ(inst.TuningPhase, 3);
  EXPECT_EQ(inst.SettledValue, inst.LineParameters[0] * 100.0F + inst.LineParameters[1]);
  EXPECT_NEAR(inst.SettledValue, lastWindowSample, 1.0E-4F);
  EXPECT_NEAR(inst.LineParameters[0], 0.01F, 1.0E-6F);
}

// ---- Step phase and results -------------------------------------------------------------------

// A first-order process without a time limit: the run ends once the step has lasted five T-sum,
// a little under five time constants; T-sum carries the half sample of the rectangles and the
// sample the output needs to act.
TEST(StepTuning, IdentifiesAFirstOrderProcess) {
  CycleTime cycle(kCycleMicroseconds);
  constexpr REAL kKs = 1.5F;
  constexpr REAL kTau = 10.0F;
  auto inst = Tuner({});
  TuningProcess process{5.0F, 0.0F, 0.0F, kKs, kTau};
  inst.Start = true;
  ASSERT_GT(CallUntil(inst, process, [&] { return inst.TuningDone != 0; }), 0);
  EXPECT_EQ(inst.TuningPhase, 1);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_GE(inst.StepTime, 5.0F * inst.SumTimeConstant);
  EXPECT_LT(inst.StepTime, 5.0F * kTau);
  EXPECT_NEAR(inst.SumTimeConstant, kTau, 0.05F * kTau);
  EXPECT_NEAR(inst.ProcessGain, kKs, 0.01F * kKs);
  EXPECT_NEAR(inst.Gain, 2.0F / kKs, 0.05F * 2.0F / kKs);
  EXPECT_NEAR(inst.IntegrationTime, 0.8F * kTau, 0.05F * 0.8F * kTau);
  EXPECT_NEAR(inst.DerivativeTime, 0.194F * kTau, 0.05F * 0.194F * kTau);
  EXPECT_EQ(inst.FilterTime, inst.DerivativeTime / 10.0F);
  EXPECT_EQ(inst.Quality, 100.0F);

  // Out holds the step while Start is held, and an Update then starts nothing.
  CallTimes(inst, process, 5);
  EXPECT_EQ(inst.Out, 2.0F);
  inst.Update = true;
  CallTimes(inst, process, 5);
  EXPECT_EQ(inst.TuningPhase, 1);
  EXPECT_TRUE(inst.TuningDone);
  EXPECT_EQ(inst.Out, 2.0F);

  inst.Start = false;
  Call(inst, process);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_FALSE(inst.TuningDone);
  EXPECT_EQ(inst.Gain, 2.0F / inst.ProcessGain);  // left for the application to copy
}

// A negative step on a falling process still gives a positive gain.
TEST(StepTuning, GainIsPositiveForANegativeStep) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({10.0F, 0.0F, 0.0F, 0.0F, -4.0F});
  TuningProcess process{50.0F, 0.0F, 0.0F, 0.5F, 5.0F};
  inst.Start = true;
  ASSERT_GT(CallUntil(inst, process, [&] { return inst.TuningDone != 0; }), 0);
  EXPECT_NEAR(inst.Gain, 4.0F, 0.2F);
  EXPECT_NEAR(inst.IntegrationTime, 4.0F, 0.2F);
}

// T-sum of four cycles never reaches the nine the normal end asks for: without a time limit the
// step goes on; with one, the run ends there with results, as three T-sum have passed.
TEST(StepTuning, AFastProcessEndsOnlyAtTheTimeLimit) {
  CycleTime cycle(kCycleMicroseconds);
  for (const REAL maxStepTime : {0.0F, 5.0F}) {
    auto inst = Tuner({10.0F, maxStepTime});
    TuningProcess process{0.0F, 0.0F, 0.0F, 1.0F, 0.3F};
    inst.Start = true;
    const int calls = CallUntil(
        inst, process, [&] { return inst.TuningDone != 0; }, 2000);
    if (maxStepTime == 0.0F) {
      EXPECT_EQ(calls, -1);
      EXPECT_EQ(inst.TuningPhase, 3);
      continue;
    }
    ASSERT_GT(calls, 0);
    EXPECT_GT(inst.StepTime, 5.0F);
    EXPECT_LT(inst.StepTime, 5.2F);
    EXPECT_LE(inst.SumTimeConstant, 9.0F * inst.CycleTime);
    EXPECT_NEAR(inst.Gain, 2.0F, 0.01F);
    EXPECT_EQ(inst.Quality, 100.0F);  // five times the limit over T-sum is well above 1
  }
}

struct QualityRow {
  const char* name;
  Setup setup;
  TuningProcess process;
  REAL low;  // Quality lies in [low, high]
  REAL high;
};

class StepTuningQuality : public testing::TestWithParam<QualityRow> {};

// The figure: a time factor in [0.7, 1] less a drift penalty of at most 0.4 and a noise penalty
// of at most 0.1, reported within [25, 100].
TEST_P(StepTuningQuality, StaysWithinItsBounds) {
  CycleTime cycle(kCycleMicroseconds);
  const QualityRow row = GetParam();
  auto inst = Tuner(row.setup);
  TuningProcess process = row.process;
  inst.Start = true;
  ASSERT_GT(CallUntil(inst, process, [&] { return inst.TuningDone != 0; }), 0)
      << "status " << inst.StatusCode;
  EXPECT_GE(inst.Quality, row.low);
  EXPECT_LE(inst.Quality, row.high);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepTuningQuality,
    testing::Values(
        QualityRow{"Clean", {}, {0.0F, 0.0F, 0.0F, 1.0F, 10.0F}, 100.0F, 100.0F},
        // Limit 40 s on T-sum of about 9.3 s: the time factor is 40 / (5 T-sum).
        QualityRow{"TimeLimited", {10.0F, 40.0F}, {0.0F, 0.0F, 0.0F, 1.0F, 10.0F}, 85.0F, 88.0F},
        // Noise all through lowers the figure (the fit in REAL also reads a slope into it).
        QualityRow{
            "Noisy", {}, {.noise = 0.04F, .gain = 1.0F, .timeConstant = 10.0F}, 26.0F, 99.0F},
        // The limit at 2.7 lag time constants, where T-sum reads about 7.4 s: a time factor
        // below 0.75. A rest drift and noise that stop with the window, large against the
        // response of about 2, take the largest penalties (0.4, 0.1): below 0.25, the floor.
        QualityRow{"Floor",
                   {10.0F, 27.0F},
                   {.driftPerSecond = 0.2F,
                    .noise = 0.3F,
                    .gain = 1.0F,
                    .timeConstant = 10.0F,
                    .disturbedSamples = 101},
                   25.0F,
                   25.0F}),
    CaseName());

// ---- Runs that end without results ------------------------------------------------------------

struct InvalidRow {
  const char* name;
  Setup setup;
  TuningProcess process;
};

class StepTuningInvalid : public testing::TestWithParam<InvalidRow> {};

TEST_P(StepTuningInvalid, ClearsTheResultsAndTheOutput) {
  CycleTime cycle(kCycleMicroseconds);
  const InvalidRow row = GetParam();
  auto inst = Tuner(row.setup);
  TuningProcess process = row.process;
  inst.Start = true;
  ASSERT_GT(CallUntil(inst, process, [&] { return inst.StatusCode != 0; }), 0);
  EXPECT_EQ(inst.StatusCode, korvan::kErrStepInvalid);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_FALSE(inst.TuningDone);
  EXPECT_EQ(inst.TuningPhase, 1);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.StepTime, 0.0F);
  EXPECT_EQ(inst.Gain, 0.0F);
  EXPECT_EQ(inst.Quality, 0.0F);
  // The error stays through a new start; the run goes ahead.
  inst.Start = false;
  Call(inst, process);
  inst.Start = true;
  Call(inst, process);
  EXPECT_EQ(inst.TuningPhase, 2);
  EXPECT_EQ(inst.StatusCode, korvan::kErrStepInvalid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepTuningInvalid,
    testing::Values(
        // Limit 20 s on a lag of 10 s: T-sum is still about 7 s, three of them not yet passed.
        InvalidRow{"TimeLimitTooEarly", {10.0F, 20.0F}, {0.0F, 0.0F, 0.0F, 1.0F, 10.0F}},
        InvalidRow{"AboveTheBand", {10.0F, 0.0F, 0.0F, 100.0F}, {90.0F, 0.0F, 0.0F, 10.0F, 5.0F}},
        // The band is checked though its lower bound is 0.
        InvalidRow{
            "BelowABandFromZero", {10.0F, 0.0F, 0.0F, 100.0F}, {10.0F, 0.0F, 0.0F, -10.0F, 5.0F}}),
    CaseName());

struct AbortRow {
  const char* name;
  DINT phase;       // the phase the run has reached
  int callsBefore;  // calls in that phase before Start falls
  Setup setup;
};

class StepTuningAbort : public testing::TestWithParam<AbortRow> {};

// Start falling in the settling window or the step ends the run with the information code; in
// the step it overrides a band violation of the same call. The next start clears the code.
TEST_P(StepTuningAbort, ReportsInformationAndClearsTheResults) {
  CycleTime cycle(kCycleMicroseconds);
  const AbortRow row = GetParam();
  auto inst = Tuner(row.setup);
  // Without a lag the response of 20 is there one call after the step.
  TuningProcess process{50.0F, 0.0F, 0.0F, 10.0F, 0.0F};
  inst.Start = true;
  ASSERT_GT(CallUntil(inst, process, [&] { return inst.TuningPhase == row.phase; }), 0);
  CallTimes(inst, process, row.callsBefore);
  ASSERT_EQ(inst.TuningPhase, row.phase);
  inst.Start = false;
  Call(inst, process);
  EXPECT_EQ(inst.StatusCode, korvan::kInfoTuningAborted);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_EQ(inst.TuningPhase, 1);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.StepTime, 0.0F);
  EXPECT_EQ(inst.Quality, 0.0F);
  Call(inst, process);
  inst.Start = true;
  Call(inst, process);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.TuningPhase, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, StepTuningAbort,
    testing::Values(AbortRow{"InTheWindow", 2, 20, {}}, AbortRow{"InTheStep", 3, 20, {}},
                    // 70 leaves the band [0, 60] in the second step call.
                    AbortRow{"OverABandViolation", 3, 1, {10.0F, 0.0F, 0.0F, 60.0F}}),
    CaseName());

// A start with StepHeight 0 only warns; Start has to fall and rise again.
TEST(StepTuning, StepHeightZeroStartsNoRun) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({10.0F, 0.0F, 0.0F, 0.0F, 0.0F});
  TuningProcess process{};
  inst.Start = true;
  Call(inst, process);
  EXPECT_EQ(inst.StatusCode, korvan::kWarnStepHeightZero);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_EQ(inst.TuningPhase, 1);
  inst.StepHeight = 1.0F;
  Call(inst, process);
  EXPECT_EQ(inst.TuningPhase, 1);
  inst.Start = false;
  Call(inst, process);
  inst.Start = true;
  Call(inst, process);
  EXPECT_EQ(inst.TuningPhase, 2);
  EXPECT_EQ(inst.StepHeightUsed, 1.0F);
  EXPECT_EQ(inst.StatusCode, korvan::kWarnStepHeightZero);  // only the abort code is cleared
}

// Start falling in the calculation step, which does not look at Start, still takes the results'
// TuningDone and the step down in the next call.
TEST(StepTuning, StartFallingInTheCalculationStepEndsTheStep) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({});
  TuningProcess process{0.0F, 0.0F, 0.0F, 1.0F, 2.0F};
  inst.Start = true;
  ASSERT_GT(CallUntil(inst, process, [&] { return inst.TuningState == 4; }), 0);
  inst.Start = false;
  Call(inst, process);
  EXPECT_TRUE(inst.TuningDone);
  EXPECT_GT(inst.Gain, 0.0F);
  EXPECT_EQ(inst.Out, 2.0F);
  Call(inst, process);
  EXPECT_FALSE(inst.TuningDone);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_GT(inst.Gain, 0.0F);
}

// An update during a run does not end it; a shorter window acts on the window under way.
TEST(StepTuning, UpdateDuringARunKeepsItGoing) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({});
  TuningProcess process{};
  inst.Start = true;
  CallTimes(inst, process, 31);
  EXPECT_EQ(inst.SettlingSamples, 30);
  inst.SettlingTime = 2.0F;
  inst.Update = true;
  Call(inst, process);
  EXPECT_TRUE(inst.UpdateDone);
  EXPECT_EQ(inst.WindowSamples, 20);
  EXPECT_EQ(inst.TuningPhase, 3);
  EXPECT_TRUE(inst.TuningActive);
  inst.Update = false;
  Call(inst, process);
  inst.MaxStepTime = 1.0F;
  inst.Update = true;
  Call(inst, process);
  EXPECT_EQ(inst.TuningPhase, 3);
  EXPECT_EQ(inst.Out, 2.0F);
  EXPECT_EQ(inst.MaxStepTimeUsed, 1.0F);
}

// Disabling clears the run and its outputs; with Start held, the next enable starts anew.
TEST(StepTuning, DisableEndsTheRun) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({});
  TuningProcess process{};
  inst.Start = true;
  CallTimes(inst, process, 150);
  ASSERT_EQ(inst.TuningPhase, 3);
  inst.Enable = false;
  Call(inst, process);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.TuningPhase, 0);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_FALSE(inst.Active);
  EXPECT_EQ(inst.TuningState, 0);
  EXPECT_EQ(inst.StepTime, 0.0F);
  EXPECT_FALSE(inst.StartOld);
  inst.Enable = true;
  Call(inst, process);
  EXPECT_EQ(inst.TuningPhase, 2);
  EXPECT_EQ(inst.SettlingSamples, 0);
  EXPECT_TRUE(inst.TuningActive);
}

// No value of the process or of a parameter makes the block fault, and Quality keeps its bounds.
TEST(StepTuning, SurvivesValuesThatAreNotNumbers) {
  CycleTime cycle(kCycleMicroseconds);
  for (const REAL bad : {kNaN, kInf, -kInf, 3.0E38F, 1.0E-45F}) {
    for (int field = 0; field < 6; ++field) {
      auto inst = Tuner({2.0F, 3.0F});
      TuningProcess process{0.0F, 0.0F, 0.0F, 1.0F, 0.5F};
      REAL* const target[] = {&inst.SettlingTime, &inst.MaxStepTime, &inst.MinActValue,
                              &inst.MaxActValue,  &inst.StepHeight,  &inst.ActValue};
      for (int n = 0; n < 600; ++n) {
        inst.Start = (n % 200) < 150;
        inst.Update = n == 300;
        inst.ActValue = process.Value();
        *target[field] = bad;
        KorvanStepTuning(&inst);
        process.Advance(std::isfinite(inst.Out) ? inst.Out : 0.0F);
        if (inst.TuningDone) {
          EXPECT_GE(inst.Quality, 25.0F) << field << " " << bad;
          EXPECT_LE(inst.Quality, 100.0F) << field << " " << bad;
        }
      }
    }
  }
}

}  // namespace
