// The tuners on processes built from the library's own blocks, and the PID block with the
// parameters they find. As the application does it, the results are copied into the PID block;
// the tuners never call it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CaseName;
using korvan::test::CycleTime;

// A process K e^(-L s) / ((1 + T1 s)(1 + T2 s)): a PT2 block followed by a time-delay block.
struct ProcessModel {
  REAL gain;
  REAL timeConstant1;
  REAL timeConstant2;
  REAL deadTime;
};

class Process {
 public:
  explicit Process(const ProcessModel& model) {
    lag_.Gain = model.gain;
    lag_.TimeConstant1 = model.timeConstant1;
    lag_.TimeConstant2 = model.timeConstant2;
    lag_.Enable = true;
    delay_.DelayTime = model.deadTime;
    delay_.Enable = true;
  }
  ~Process() {
    lag_.Enable = false;
    delay_.Enable = false;
    KorvanPT2(&lag_);
    KorvanTimeDelay(&delay_);  // releases the delay line
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The process value, as measured before this cycle's input acts.
  REAL Value() const { return delay_.Out; }

  void Step(REAL in) {
    lag_.In = in;
    KorvanPT2(&lag_);
    delay_.In = lag_.Out;
    KorvanTimeDelay(&delay_);
  }

 private:
  KorvanPT2Instance lag_{};
  KorvanTimeDelayInstance delay_{};
};

// The first-order process alone: a PT1 block.
class FirstOrderProcess {
 public:
  FirstOrderProcess(REAL gain, REAL timeConstant) {
    lag_.Gain = gain;
    lag_.TimeConstant = timeConstant;
    lag_.Enable = true;
  }
  REAL Value() const { return lag_.Out; }
  void Step(REAL in) {
    lag_.In = in;
    KorvanPT1(&lag_);
  }

 private:
  KorvanPT1Instance lag_{};
};

// Where the phase of the process reaches -180 degrees: its ultimate period and gain.
struct Ultimate {
  double period;
  double gain;
};

Ultimate UltimateOf(const ProcessModel& m) {
  const auto lag = [&](double w) {
    return std::atan(w * m.timeConstant1) + std::atan(w * m.timeConstant2) + w * m.deadTime;
  };
  double low = 0.0;
  double high = 1.0;
  while (lag(high) < std::numbers::pi) {
    high *= 2.0;
  }
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (low + high);
    (lag(mid) < std::numbers::pi ? low : high) = mid;
  }
  const double w = 0.5 * (low + high);
  const double t1 = w * m.timeConstant1;
  const double t2 = w * m.timeConstant2;
  return {2.0 * std::numbers::pi / w, std::sqrt((1.0 + t1 * t1) * (1.0 + t2 * t2)) / m.gain};
}

struct Response {
  REAL peak = 0.0F;
  REAL final = 0.0F;
  REAL largestLateError = 0.0F;  // over the last fifth of the run
};

// A set-point step from rest at 0 to `setValue` under the PID block with the parameters found.
template <class Plant>
Response PidStep(Plant& plant, const PIDParameters& found, REAL setValue, REAL minOut, REAL maxOut,
                 int cycles) {
  KorvanPIDInstance pid{};
  pid.Gain = found.Gain;
  pid.IntegrationTime = found.IntegrationTime;
  pid.DerivativeTime = found.DerivativeTime;
  pid.FilterTime = found.FilterTime;
  pid.MinOut = minOut;
  pid.MaxOut = maxOut;
  pid.SetValue = setValue;
  pid.Enable = true;
  Response r;
  for (int n = 0; n < cycles; ++n) {
    pid.ActValue = plant.Value();
    KorvanPID(&pid);
    EXPECT_TRUE(pid.Active) << "status " << pid.StatusCode;
    plant.Step(pid.Out);
    r.peak = std::fmax(r.peak, plant.Value());
    if (n >= cycles - cycles / 5) {
      r.largestLateError = std::fmax(r.largestLateError, std::fabs(plant.Value() - setValue));
    }
  }
  r.final = plant.Value();
  return r;
}

template <class Inst>
PIDParameters Found(const Inst& tuner) {
  return {tuner.Gain, tuner.IntegrationTime, tuner.DerivativeTime, tuner.FilterTime};
}

// ---- Relay oscillation on a PT2 with dead time ---------------------------------------------

// A relay of 0 ... 20 around the set point 20 on K = 2: the oscillation is symmetric, the first
// run is accepted. The describing function of the relay is an approximation, and the band of
// 0.2 (5 % of the amplitude of about 4) delays the switching: the period comes out about 5 %
// long and the gain about 12 % low, within the 10 % and 20 % that matter for tuning.
TEST(TuningClosedLoop, OscillationTunerFindsTheUltimatePointOfAPt2WithDeadTime) {
  CycleTime cycle(20000);
  const ProcessModel model{2.0F, 10.0F, 2.0F, 2.0F};
  const Ultimate truth = UltimateOf(model);
  Process plant(model);
  KorvanOscillationTuningInstance tuner{};
  tuner.SetValue = 20.0F;
  tuner.MinOut = 0.0F;
  tuner.MaxOut = 20.0F;
  tuner.Enable = true;
  tuner.Start = true;
  int n = 0;
  for (; n < 20000 && !tuner.TuningDone; ++n) {
    tuner.ActValue = plant.Value();
    KorvanOscillationTuning(&tuner);
    plant.Step(tuner.Out);
  }
  ASSERT_TRUE(tuner.TuningDone) << "state " << int{tuner.TuningState};
  EXPECT_EQ(tuner.StatusCode, 0);
  EXPECT_EQ(tuner.Attempt, 1);
  EXPECT_GT(tuner.Quality, 90.0F);
  EXPECT_NEAR(tuner.CriticalPeriod, truth.period, 0.10 * truth.period);
  EXPECT_NEAR(tuner.CriticalGain, truth.gain, 0.20 * truth.gain);

  Process loop(model);
  const Response r = PidStep(loop, Found(tuner), 10.0F, 0.0F, 20.0F, 10000);
  EXPECT_LT(r.largestLateError, 0.01F * 10.0F);
  EXPECT_NEAR(r.final, 10.0F, 0.001F * 10.0F);
  EXPECT_LT(r.peak, 1.4F * 10.0F);  // about 23 %, as the closed-loop rules give
}

// ---- Step response of a first-order process ------------------------------------------------

TEST(TuningClosedLoop, StepTunerAppliesTheTSumRuleToAFirstOrderProcess) {
  CycleTime cycle(100000);
  constexpr REAL kKs = 2.0F;
  constexpr REAL kTau = 10.0F;
  FirstOrderProcess plant(kKs, kTau);
  KorvanStepTuningInstance tuner{};
  tuner.SettlingTime = 10.0F;
  tuner.StepHeight = 4.0F;
  tuner.Enable = true;
  tuner.Start = true;
  for (int n = 0; n < 5000 && !tuner.TuningDone; ++n) {
    tuner.ActValue = plant.Value();
    KorvanStepTuning(&tuner);
    plant.Step(tuner.Out);
  }
  ASSERT_TRUE(tuner.TuningDone) << "phase " << tuner.TuningPhase;
  EXPECT_EQ(tuner.StatusCode, 0);
  EXPECT_NEAR(tuner.Gain, 2.0F / kKs, 0.05F * 2.0F / kKs);
  EXPECT_NEAR(tuner.IntegrationTime, 0.8F * kTau, 0.05F * 0.8F * kTau);
  EXPECT_NEAR(tuner.DerivativeTime, 0.194F * kTau, 0.05F * 0.194F * kTau);
  EXPECT_EQ(tuner.Quality, 100.0F);

  FirstOrderProcess loop(kKs, kTau);
  const Response r = PidStep(loop, Found(tuner), 10.0F, 0.0F, 20.0F, 1500);
  EXPECT_LT(r.largestLateError, 0.01F * 10.0F);
  EXPECT_NEAR(r.final, 10.0F, 0.001F * 10.0F);
  EXPECT_LT(r.peak, 1.1F * 10.0F);  // about 4 %
}

// ---- Step response of a PT2 with dead time under measurement noise -------------------------

// Gaussian measurement noise by Box-Muller from a generator whose sequence is fixed everywhere
// (the standard leaves std::normal_distribution's to each library).
class Noise {
 public:
  Noise(std::uint32_t seed, double deviation) : generator_(seed), deviation_(deviation) {}
  double Next() {
    const double u1 = (static_cast<double>(generator_()) + 1.0) / 4294967296.0;
    const double u2 = static_cast<double>(generator_()) / 4294967296.0;
    return deviation_ * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  }

 private:
  std::mt19937 generator_;
  double deviation_;
};

// The default plant of korvan-sim in a 10 ms task, about 1/400 of its ultimate period: the dead
// time lasts 50 cycles. A step of 20 gives a response of 40.
constexpr ProcessModel kDeadTimePlant{2.0F, 5.0F, 1.0F, 0.5F};
constexpr UDINT kStepCycleMicroseconds = 10000;
constexpr double kStepCycle = kStepCycleMicroseconds * 1.0E-6;
constexpr REAL kStepHeight = 20.0F;
constexpr REAL kHalfPercentNoise = 0.005F * 40.0F;

struct StepExperiment {
  ProcessModel model = kDeadTimePlant;
  REAL level = 0.0F;           // rest value the process response adds to
  REAL driftPerSecond = 0.0F;  // of the rest value
  REAL noise = 0.0F;           // standard deviation of the measurement noise
  std::uint32_t seed = 1;
  REAL maxStepTime = 0.0F;
  // From the step on the tuner measures this instead of the process, when it is not 0: in the
  // first `badSamples` calls of the step phase, or in every one when that is 0.
  REAL badValue = 0.0F;
  int badSamples = 0;
};

struct StepRun {
  int calls = -1;  // the call that ended the run, -1 if it had not ended after `maxCalls`
  KorvanStepTuningInstance tuner{};
};

// Tunes from rest with a window of 5 s until the run ends with results or an error code.
StepRun RunStepTuner(const StepExperiment& e, int maxCalls = 20000) {
  CycleTime cycle(kStepCycleMicroseconds);
  Process plant(e.model);
  Noise noise(e.seed, e.noise);
  StepRun run;
  KorvanStepTuningInstance& tuner = run.tuner;
  tuner.SettlingTime = 5.0F;
  tuner.MaxStepTime = e.maxStepTime;
  tuner.StepHeight = kStepHeight;
  tuner.Enable = true;
  tuner.Start = true;
  int stepCalls = 0;
  for (int n = 1; n <= maxCalls; ++n) {
    const bool stepping = tuner.TuningPhase == 3;
    stepCalls += stepping ? 1 : 0;
    const bool bad =
        stepping && e.badValue != 0.0F && (e.badSamples == 0 || stepCalls <= e.badSamples);
    tuner.ActValue = bad ? e.badValue
                         : static_cast<REAL>(e.level + e.driftPerSecond * (n * kStepCycle) +
                                             plant.Value() + noise.Next());
    KorvanStepTuning(&tuner);
    plant.Step(tuner.Out);
    // A measurement that is not finite is skipped with a warning; the run goes on.
    if (tuner.TuningDone ||
        (tuner.StatusCode != 0 && tuner.StatusCode != korvan::kWarnInputNotFinite)) {
      run.calls = n;
      return run;
    }
  }
  return run;
}

// With noise of 0.5 % of the response, T-sum formed during the dead time is noise, and the end
// rule must not fire on it: every run ends well after the dead time with the true gain.
TEST(TuningClosedLoop, StepTunerWaitsForTheResponseUnderNoise) {
  const REAL gain = kDeadTimePlant.gain;
  const REAL sumTime =
      kDeadTimePlant.timeConstant1 + kDeadTimePlant.timeConstant2 + kDeadTimePlant.deadTime;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const StepRun run = RunStepTuner({.noise = kHalfPercentNoise, .seed = seed});
    ASSERT_GT(run.calls, 0);
    EXPECT_TRUE(run.tuner.TuningDone);
    EXPECT_EQ(run.tuner.StatusCode, 0);
    EXPECT_GT(run.tuner.StepTime, 4.0F * sumTime);
    EXPECT_NEAR(run.tuner.ProcessGain, gain, 0.05F * gain);
    EXPECT_NEAR(run.tuner.Gain, 2.0F / gain, 0.05F * 2.0F / gain);
  }
}

struct CleanRow {
  const char* name;
  StepExperiment experiment;
  int calls;  // the call in which the run ends
  // ProcessGain, SumTimeConstant, Gain, IntegrationTime, DerivativeTime, FilterTime, Quality
  REAL found[7];
};

class StepTunerWithoutNoise : public testing::TestWithParam<CleanRow> {};

// A response without noise leaves the rest line's noise band with its first non-zero sample:
// these runs end in the same call with the same results, bit for bit, as before the band was
// asked for.
TEST_P(StepTunerWithoutNoise, EndsAsItAlwaysHas) {
  const CleanRow row = GetParam();
  const StepRun run = RunStepTuner(row.experiment);
  const KorvanStepTuningInstance& t = run.tuner;
  EXPECT_EQ(t.StatusCode, 0);
  EXPECT_EQ(run.calls, row.calls);
  const REAL found[] = {t.ProcessGain,    t.SumTimeConstant, t.Gain,   t.IntegrationTime,
                        t.DerivativeTime, t.FilterTime,      t.Quality};
  for (std::size_t i = 0; i < std::size(found); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(found[i]), std::bit_cast<std::uint32_t>(row.found[i]))
        << i << ": " << found[i] << " for " << row.found[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StepTunerWithoutNoise,
    testing::Values(
        CleanRow{"FromZero",
                 {},
                 3724,
                 {0x1.fedfccp+0F, 0x1.9c56ap+2F, 0x1.00906cp+0F, 0x1.49dee6p+2F, 0x1.3ff97ep+0F,
                  0x1.fff596p-4F, 0x1.9p+6F}},
        // A drifting rest, where the line fit leaves a residual of a few roundings (2^-20).
        CleanRow{"OnADriftingRest",
                 {.level = 10.0F, .driftPerSecond = 0.05F},
                 3959,
                 {0x1.0ab6bcp+1F, 0x1.ba728p+2F, 0x1.eb6ee2p-1F, 0x1.61f534p+2F, 0x1.5756cep+0F,
                  0x1.12abd8p-3F, 0x1.7f68cap+6F}},
        CleanRow{"LongDeadTime",
                 {.model = {1.5F, 8.0F, 2.0F, 3.0F}},
                 6988,
                 {0x1.7fc682p+0F, 0x1.9f0cd8p+3F, 0x1.558878p+0F, 0x1.4c0a46p+3F, 0x1.421434p+1F,
                  0x1.01a9c4p-2F, 0x1.9p+6F}}),
    CaseName());

struct WithoutResultRow {
  const char* name;
  StepExperiment experiment;
  bool ends;  // with the invalid-step error; otherwise the step phase is still running
};

class StepTunerWithoutResult : public testing::TestWithParam<WithoutResultRow> {};

// A response still inside the noise band never gives results: the step phase goes on, and a
// time limit ends it as an invalid step.
TEST_P(StepTunerWithoutResult, GoesOnOrEndsAsAnInvalidStep) {
  const WithoutResultRow row = GetParam();
  const StepRun run = RunStepTuner(row.experiment);
  const KorvanStepTuningInstance& t = run.tuner;
  EXPECT_FALSE(t.TuningDone);
  EXPECT_EQ(t.Gain, 0.0F);
  EXPECT_EQ(t.IntegrationTime, 0.0F);
  EXPECT_EQ(t.DerivativeTime, 0.0F);
  EXPECT_EQ(t.FilterTime, 0.0F);
  EXPECT_EQ(t.Quality, 0.0F);
  if (!row.ends) {
    EXPECT_EQ(run.calls, -1) << "status " << t.StatusCode;
    EXPECT_EQ(t.TuningPhase, 3);
    EXPECT_TRUE(t.TuningActive);
    EXPECT_EQ(t.Out, kStepHeight);
    return;
  }
  ASSERT_GT(run.calls, 0);
  EXPECT_EQ(t.StatusCode, korvan::kErrStepInvalid);
  EXPECT_TRUE(t.Error);
  EXPECT_FALSE(t.TuningActive);
  EXPECT_EQ(t.TuningPhase, 1);
  EXPECT_EQ(t.Out, 0.0F);
  EXPECT_EQ(t.StepTime, 0.0F);
}

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
constexpr ProcessModel kNoGain{0.0F, 5.0F, 1.0F, 0.5F};

INSTANTIATE_TEST_SUITE_P(
    Runs, StepTunerWithoutResult,
    testing::Values(
        // The limit of 1.5 s expires inside a dead time of 2 s.
        WithoutResultRow{
            "LimitInTheDeadTime",
            {.model = {2.0F, 5.0F, 1.0F, 2.0F}, .noise = kHalfPercentNoise, .maxStepTime = 1.5F},
            true},
        WithoutResultRow{"NoGain", {.model = kNoGain, .noise = kHalfPercentNoise}, false},
        WithoutResultRow{"NoGainWithALimit",
                         {.model = kNoGain, .noise = kHalfPercentNoise, .maxStepTime = 20.0F},
                         true}),
    CaseName());

// A measurement that is not finite is no sample, but its cycle counts: a sensor out for longer
// than half the rest window ends the run with a code of its own, results cleared; one out for
// less than a tenth of T-sum leaves the run to end with results.
TEST(TuningClosedLoop, StepTunerEndsARunWhoseMeasurementStaysMissing) {
  for (const REAL bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    const StepRun blind = RunStepTuner({.badValue = bad});
    ASSERT_GT(blind.calls, 0);
    EXPECT_EQ(blind.tuner.StatusCode, korvan::kErrMeasurementMissing);
    EXPECT_FALSE(blind.tuner.TuningActive);
    EXPECT_FALSE(blind.tuner.TuningDone);
    EXPECT_EQ(blind.tuner.Out, 0.0F);
    EXPECT_EQ(blind.tuner.Gain, 0.0F);
    // The window of 5 s is 500 cycles: a stretch of 251 ends the run, in the step's 251st call.
    EXPECT_EQ(blind.calls, 500 + 1 + 251);

    const StepRun back = RunStepTuner({.badValue = bad, .badSamples = 50});
    ASSERT_GT(back.calls, 0);
    EXPECT_TRUE(back.tuner.TuningDone);
    EXPECT_EQ(back.tuner.StatusCode, 0);
    EXPECT_NEAR(back.tuner.ProcessGain, kDeadTimePlant.gain, 0.01F * kDeadTimePlant.gain);
  }
}

// ---- Relay oscillation under measurement noise ---------------------------------------------

// A process about its operating point: 100 units at 50 % output, so that the relay's 0 ... 100 %
// drives G(s) (u - 50) on top of it: K e^(-L s) / ((1 + T1 s)(1 + T2 s)(1 + T3 s)), with an
// integrator Ki / s in front where Ki is not 0, made of the library's integrator, PT2, PT1 and
// time-delay blocks (a time constant of 0 leaves its lag out).
struct RelayProcessModel {
  REAL gain = 2.0F;
  REAL timeConstant1 = 5.0F;
  REAL timeConstant2 = 1.0F;
  REAL timeConstant3 = 0.0F;
  REAL deadTime = 0.5F;
  REAL integratorGain = 0.0F;
};

// 0.5 e^(-0.5 s) / (s (1 + s)).
constexpr RelayProcessModel kIntegratingProcess{
    .gain = 1.0F, .timeConstant1 = 1.0F, .timeConstant2 = 0.0F, .integratorGain = 0.5F};

// Processes of the kinds of the usual benchmark batches, each about 250 to 800 samples a period.
constexpr RelayProcessModel kLagDominatedProcess{
    .gain = 1.0F, .timeConstant1 = 10.0F, .timeConstant2 = 0.0F, .deadTime = 1.0F};
constexpr RelayProcessModel kDeadTimeDominatedProcess{
    .gain = 1.0F, .timeConstant1 = 0.3F, .timeConstant2 = 0.0F, .deadTime = 1.0F};
constexpr RelayProcessModel kSecondOrderProcess{
    .gain = 1.0F, .timeConstant1 = 3.0F, .timeConstant2 = 3.0F, .deadTime = 1.0F};
constexpr RelayProcessModel kThirdOrderProcess{.gain = 1.0F,
                                               .timeConstant1 = 1.0F,
                                               .timeConstant2 = 1.0F,
                                               .timeConstant3 = 1.0F,
                                               .deadTime = 0.0F};
constexpr RelayProcessModel kIntegratingLagProcess{.gain = 1.0F,
                                                   .timeConstant1 = 5.0F,
                                                   .timeConstant2 = 0.0F,
                                                   .deadTime = 0.2F,
                                                   .integratorGain = 1.0F};

class OperatingPointProcess {
 public:
  explicit OperatingPointProcess(const RelayProcessModel& model)
      : integrating_(model.integratorGain != 0.0F), thirdLag_(model.timeConstant3 != 0.0F) {
    lag_.Gain = model.gain;
    lag_.TimeConstant1 = model.timeConstant1;
    lag_.TimeConstant2 = model.timeConstant2;
    lag_.Enable = true;
    lag3_.Gain = 1.0F;
    lag3_.TimeConstant = model.timeConstant3;
    lag3_.Enable = true;
    integrator_.Gain = model.integratorGain;
    integrator_.Enable = true;
    delay_.DelayTime = model.deadTime;
    delay_.Enable = true;
  }
  ~OperatingPointProcess() {
    delay_.Enable = false;
    KorvanTimeDelay(&delay_);  // releases the delay line
  }
  OperatingPointProcess(const OperatingPointProcess&) = delete;
  OperatingPointProcess& operator=(const OperatingPointProcess&) = delete;

  REAL Value() const { return kRest + delay_.Out; }

  void Step(REAL in) {
    const REAL deviation = in - 50.0F;
    if (integrating_) {
      integrator_.In = deviation;
      KorvanIntegrator(&integrator_);
      lag_.In = integrator_.Out;
    } else {
      lag_.In = deviation;
    }
    KorvanPT2(&lag_);
    REAL lagged = lag_.Out;
    if (thirdLag_) {
      lag3_.In = lagged;
      KorvanPT1(&lag3_);
      lagged = lag3_.Out;
    }
    delay_.In = lagged;
    KorvanTimeDelay(&delay_);
  }

  static constexpr REAL kRest = 100.0F;

 private:
  bool integrating_;
  bool thirdLag_;
  KorvanIntegratorInstance integrator_{};
  KorvanPT2Instance lag_{};
  KorvanPT1Instance lag3_{};
  KorvanTimeDelayInstance delay_{};
};

// Disturbances of a measurement and an actuator in the field, each drawn from the experiment's
// seed.
struct FieldDisturbance {
  REAL spikeShare = 0.0F;     // share of the samples that are off by +-spikeSize
  REAL spikeSize = 0.0F;      //
  REAL humAmplitude = 0.0F;   // 50 Hz mains hum, sampled at the task cycle
  REAL colouredNoise = 0.0F;  // standard deviation of white noise through a lag of
  REAL colouredLag = 10.0F;   // this many cycles
  REAL load = 0.0F;           // added to the tuner's output from call `loadFrom` on, and for
  int loadFrom = 0;           // each seed after the first 100 calls later
};

// The field disturbance of each sample, in the order RunRelayTuner draws it.
class FieldSignal {
 public:
  FieldSignal(const FieldDisturbance& d, std::uint32_t seed, double cycle)
      : d_(d),
        cycle_(cycle),
        phase_(0.3 * seed),
        spikes_(seed + 7919U),
        noise_(seed + 104729U, 1.0) {}

  REAL At(int n) {
    double value = 0.0;
    if (d_.humAmplitude != 0.0F) {
      value += d_.humAmplitude * std::sin(2.0 * std::numbers::pi * 50.0 * n * cycle_ + phase_);
    }
    if (d_.colouredNoise != 0.0F) {
      const double pole = std::exp(-1.0 / d_.colouredLag);
      coloured_ = pole * coloured_ + std::sqrt(1.0 - pole * pole) * noise_.Next();
      value += d_.colouredNoise * coloured_;
    }
    if (d_.spikeShare != 0.0F) {
      const bool spike = static_cast<double>(spikes_()) / 4294967296.0 < d_.spikeShare;
      const bool up = (spikes_() & 1U) != 0U;
      value += spike ? (up ? d_.spikeSize : -d_.spikeSize) : 0.0F;
    }
    return static_cast<REAL>(value);
  }

 private:
  FieldDisturbance d_;
  double cycle_;
  double phase_;
  std::mt19937 spikes_;
  Noise noise_;
  double coloured_ = 0.0;
};

struct RelayExperiment {
  RelayProcessModel process{};
  REAL setValue = OperatingPointProcess::kRest;
  REAL noise = 0.0F;  // standard deviation of the measurement noise
  std::uint32_t seed = 1;
  // From this call on the tuner measures `badValue` for `badSamples` calls, when not 0, and in
  // every `badEvery`-th call.
  int badFrom = 0;
  int badSamples = 0;
  REAL badValue = 0.0F;
  int badEvery = 0;
  FieldDisturbance field{};
  UDINT cycleMicroseconds = 10000;
};

// Long enough for the tuner's bound of 2^20 cycle times before its first evaluation.
constexpr int kRunBound = 1100000;

struct RelayRun {
  int calls = -1;  // the call that ended the run, -1 if it had not ended after `maxCalls`
  KorvanOscillationTuningInstance tuner{};
};

// A relay run from rest in a 10 ms task (about 1/450 of the period of the PT2 with dead time)
// unless the experiment names another, until results or an error.
RelayRun RunRelayTuner(const RelayExperiment& e, int maxCalls = 40000) {
  CycleTime cycle(e.cycleMicroseconds);
  OperatingPointProcess plant(e.process);
  Noise noise(e.seed, e.noise);
  FieldSignal field(e.field, e.seed, e.cycleMicroseconds * 1.0E-6);
  RelayRun run;
  KorvanOscillationTuningInstance& tuner = run.tuner;
  tuner.SetValue = e.setValue;
  tuner.MinOut = 0.0F;
  tuner.MaxOut = 100.0F;
  tuner.Enable = true;
  tuner.Start = true;
  for (int n = 1; n <= maxCalls; ++n) {
    const bool bad = (e.badSamples > 0 && n >= e.badFrom && n < e.badFrom + e.badSamples) ||
                     (e.badEvery > 0 && n % e.badEvery == 0);
    const REAL measured = static_cast<REAL>(plant.Value() + noise.Next()) + field.At(n);
    tuner.ActValue = bad ? e.badValue : measured;
    KorvanOscillationTuning(&tuner);
    EXPECT_TRUE(std::isfinite(tuner.Hysteresis)) << n;
    const int loadFrom = e.field.loadFrom + 100 * static_cast<int>(e.seed - 1U);
    plant.Step(n >= loadFrom ? tuner.Out + e.field.load : tuner.Out);
    if (tuner.TuningDone || tuner.Error) {
      run.calls = n;
      return run;
    }
  }
  return run;
}

struct RelayCleanRow {
  const char* name;
  RelayExperiment experiment;
  int calls;
  USINT attempt;
  // CriticalGain, CriticalPeriod, Gain, IntegrationTime, DerivativeTime, FilterTime, Quality, Out
  REAL found[8];
};

class RelayTunerWithoutNoise : public testing::TestWithParam<RelayCleanRow> {};

// Without noise the reversals are the oscillation's own extremes: no band is widened and no run
// is refused, and every run ends in the call and with the figures it always had, bit for bit.
TEST_P(RelayTunerWithoutNoise, EndsAsItAlwaysHas) {
  const RelayCleanRow row = GetParam();
  const RelayRun run = RunRelayTuner(row.experiment);
  const KorvanOscillationTuningInstance& t = run.tuner;
  ASSERT_TRUE(t.TuningDone) << "status " << t.StatusCode;
  EXPECT_EQ(run.calls, row.calls);
  EXPECT_EQ(t.Attempt, row.attempt);
  EXPECT_EQ(t.NoiseLevel, 0.0F);
  EXPECT_EQ(t.BandWidenings, 0);
  EXPECT_EQ(t.CycleRestarts, 0);
  const REAL found[] = {t.CriticalGain,   t.CriticalPeriod, t.Gain,    t.IntegrationTime,
                        t.DerivativeTime, t.FilterTime,     t.Quality, t.Out};
  for (std::size_t i = 0; i < std::size(found); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(found[i]), std::bit_cast<std::uint32_t>(row.found[i]))
        << i << ": " << std::hexfloat << found[i] << " for " << row.found[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RelayTunerWithoutNoise,
    testing::Values(RelayCleanRow{"AtTheOperatingPoint",
                                  {},
                                  1574,
                                  1,
                                  {0x1.863a22p+2F, 0x1.20a588p+2F, 0x1.d445c2p+1F, 0x1.20a588p+1F,
                                   0x1.1519cap-1F, 0x1.bb5c76p-5F, 0x1.871384p+6F, 0x1.8f1df4p+5F}},
                    // A set value that needs 65 % output: the first oscillation is off centre, the
                    // second run around the mean output gives the results.
                    RelayCleanRow{"AwayFromTheOperatingPoint",
                                  {.setValue = 130.0F},
                                  3825,
                                  2,
                                  {0x1.75dfbep+2F, 0x1.232d1p+2F, 0x1.c0a618p+1F, 0x1.232d1p+1F,
                                   0x1.17876cp-1F, 0x1.bf3f14p-5F, 0x1.7ac134p+6F, 0x1.02b582p+6F}},
                    RelayCleanRow{"Integrating",
                                  {.process = kIntegratingProcess},
                                  1747,
                                  1,
                                  {0x1.008f54p+2F, 0x1.470c28p+2F, 0x1.33df32p+1F, 0x1.470c28p+1F,
                                   0x1.39f73p-1F, 0x1.f6584cp-5F, 0x1.84ea0ep+6F, 0x1.8f3864p+5F}},
                    // Recorded from the tuner before it was made robust against disturbances.
                    RelayCleanRow{"LagDominated",
                                  {.process = kLagDominatedProcess},
                                  1508,
                                  1,
                                  {0x1.9aa6bap+3F, 0x1.00018p+2F, 0x1.ecc812p+2F, 0x1.00018p+1F,
                                   0x1.eb88p-2F, 0x1.89399ap-5F, 0x1.8ffc1p+6F, 0x1.8f00a4p+5F}},
                    RelayCleanRow{"LagDominatedAwayFromTheOperatingPoint",
                                  {.process = kLagDominatedProcess, .setValue = 120.0F},
                                  3899,
                                  2,
                                  {0x1.9262f8p+3F, 0x1.065e84p+2F, 0x1.e2dd2ap+2F, 0x1.065e84p+1F,
                                   0x1.f7bfb6p-2F, 0x1.92ffc4p-5F, 0x1.777832p+6F, 0x1.170022p+6F}},
                    RelayCleanRow{"DeadTimeDominated",
                                  {.process = kDeadTimeDominatedProcess},
                                  951,
                                  1,
                                  {0x1.51e89p+0F, 0x1.35c45ep+1F, 0x1.957d7ap-1F, 0x1.35c45ep+0F,
                                   0x1.29605ap-2F, 0x1.dbcd5cp-6F, 0x1.8fffecp+6F, 0x1.8e5a9ap+5F}},
                    RelayCleanRow{"SecondOrder",
                                  {.process = kSecondOrderProcess},
                                  2886,
                                  1,
                                  {0x1.93452ep+2F, 0x1.0690e6p+3F, 0x1.e3ec9ep+1F, 0x1.0690e6p+2F,
                                   0x1.f82072p-1F, 0x1.934d28p-4F, 0x1.876522p+6F, 0x1.8f8394p+5F}},
                    RelayCleanRow{"SecondOrderAwayFromTheOperatingPoint",
                                  {.process = kSecondOrderProcess, .setValue = 125.0F},
                                  7141,
                                  2,
                                  {0x1.7faf3p+2F, 0x1.0c77d4p+3F, 0x1.cc6bd4p+1F, 0x1.0c77d4p+2F,
                                   0x1.01bab8p+0F, 0x1.9c5df4p-4F, 0x1.4fd7ecp+6F, 0x1.273482p+6F}},
                    RelayCleanRow{"ThirdOrderWithoutDeadTime",
                                  {.process = kThirdOrderProcess},
                                  1192,
                                  1,
                                  {0x1.193afp+3F, 0x1.d70ccep+1F, 0x1.5179ecp+2F, 0x1.d70ccep+0F,
                                   0x1.c4354p-2F, 0x1.69c434p-5F, 0x1.70c71ap+6F, 0x1.8de50ep+5F}},
                    RelayCleanRow{"IntegratingWithADominantLag",
                                  {.process = kIntegratingLagProcess},
                                  1868,
                                  1,
                                  {0x1.93654ep+2F, 0x1.842b3cp+2F, 0x1.e4132ap+1F, 0x1.842b3cp+1F,
                                   0x1.74a462p-1F, 0x1.2a1d1cp-4F, 0x1.6996dep+6F, 0x1.884018p+5F}},
                    RelayCleanRow{
                        "IntegratingBelowTheSetPoint",
                        {.process = kIntegratingLagProcess, .setValue = 110.0F},
                        2588,
                        1,
                        {0x1.0f9ebep+2F, 0x1.c5734cp+2F, 0x1.45f1bp+1F, 0x1.c5734cp+1F,
                         0x1.b34ff8p-1F, 0x1.5c3ffap-4F, 0x1.89ef2ap+6F, 0x1.8e55eep+5F}}),
    CaseName());

struct RelayNoiseRow {
  const char* name;
  RelayExperiment experiment;  // without noise: the reference run
  int usableAtLeast[3];        // of ten seeds, at 0.1 %, 0.4 % and 1 % noise
};

class RelayTunerUnderNoise : public testing::TestWithParam<RelayNoiseRow> {};

// Noise of 0.1 %, 0.4 % and 1 % of the operating point over ten seeds each: a run that reports
// results is within 30 % of the noise-free critical gain and 20 % of its period; every other run
// is refused with a code of its own. The band widened against the noise makes most runs usable.
TEST_P(RelayTunerUnderNoise, GivesUsableResultsOrRefuses) {
  const RelayNoiseRow row = GetParam();
  const RelayRun reference = RunRelayTuner(row.experiment);
  ASSERT_TRUE(reference.tuner.TuningDone);
  const REAL ku = reference.tuner.CriticalGain;
  const REAL tu = reference.tuner.CriticalPeriod;
  const REAL levels[] = {0.001F, 0.004F, 0.01F};
  for (std::size_t level = 0; level < std::size(levels); ++level) {
    int usable = 0;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      RelayExperiment e = row.experiment;
      e.noise = levels[level] * OperatingPointProcess::kRest;
      e.seed = seed;
      const RelayRun run = RunRelayTuner(e);
      const KorvanOscillationTuningInstance& t = run.tuner;
      SCOPED_TRACE(testing::Message() << "noise " << e.noise << " seed " << seed);
      ASSERT_GT(run.calls, 0) << "no end; band " << t.Hysteresis;
      if (t.TuningDone) {
        EXPECT_NEAR(t.CriticalGain, ku, 0.3F * ku);
        EXPECT_NEAR(t.CriticalPeriod, tu, 0.2F * tu);
        EXPECT_EQ(t.StatusCode, 0);
        ++usable;
      } else {
        EXPECT_TRUE(t.StatusCode == korvan::kErrOscillationFromNoise ||
                    t.StatusCode == korvan::kErrOscillationFromDisturbance ||
                    t.StatusCode == korvan::kErrOscillationTooFast)
            << t.StatusCode;
        EXPECT_EQ(t.Gain, 0.0F);
        EXPECT_EQ(t.Out, 0.0F);
      }
    }
    EXPECT_GE(usable, row.usableAtLeast[level]) << "noise " << levels[level];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Processes, RelayTunerUnderNoise,
    testing::Values(RelayNoiseRow{"AtTheOperatingPoint", {}, {10, 8, 0}},
                    RelayNoiseRow{"AwayFromTheOperatingPoint", {.setValue = 130.0F}, {10, 8, 0}},
                    RelayNoiseRow{"Integrating", {.process = kIntegratingProcess}, {10, 8, 0}}),
    CaseName());

// Noise far beyond what a relay of this span can lift the process above: the band is widened
// as far as allowed, and the run is refused rather than stuck or reported.
TEST(TuningClosedLoop, RelayTunerRefusesAnOscillationDrownedInNoise) {
  const RelayRun run = RunRelayTuner({.noise = 5.0F});
  ASSERT_GT(run.calls, 0);
  EXPECT_EQ(run.tuner.StatusCode, korvan::kErrOscillationFromNoise);
  EXPECT_FALSE(run.tuner.TuningDone);
  EXPECT_GT(run.tuner.BandWidenings, 0);
  EXPECT_NEAR(run.tuner.NoiseLevel, 5.0F, 1.0F);
}

// A sensor that is out for a while, or one sample far off, during a noisy run: the run goes on
// with a band of finite width, and ends with results of the usual accuracy or a refusal.
TEST(TuningClosedLoop, RelayTunerOutlastsMeasurementsThatAreNotFinite) {
  const RelayRun reference = RunRelayTuner({});
  for (const REAL bad : {kNaN, kInf, -kInf, 1.0E30F}) {
    for (const int samples : {1, 300}) {
      SCOPED_TRACE(testing::Message() << bad << " for " << samples);
      const RelayRun run =
          RunRelayTuner({.noise = 0.4F, .badFrom = 1500, .badSamples = samples, .badValue = bad});
      ASSERT_GT(run.calls, 0);
      const KorvanOscillationTuningInstance& t = run.tuner;
      EXPECT_TRUE(std::isfinite(t.NoiseLevel));
      if (t.TuningDone) {
        EXPECT_NEAR(t.CriticalGain, reference.tuner.CriticalGain,
                    0.3F * reference.tuner.CriticalGain);
      }
    }
  }
}

struct MissingRow {
  const char* name;
  RelayExperiment experiment;
  DINT code;  // 0: results within 1 % of the run without missing samples
};

class RelayTunerWithMissingSamples : public testing::TestWithParam<MissingRow> {};

// The process runs on while the measurement is missing: the tuner uses no value of such a call but
// counts its time, so that every other sample missing, or one in four, leaves the period of the PT2
// with dead time within 1 % of the run that has them all. A gap long enough to hide a
// cycle's extreme, or a sensor that stays out, ends the run with its own code.
TEST_P(RelayTunerWithMissingSamples, CountTheirTime) {
  const MissingRow row = GetParam();
  RelayExperiment clean = row.experiment;
  clean.badEvery = 0;
  clean.badSamples = 0;
  const RelayRun reference = RunRelayTuner(clean);
  ASSERT_TRUE(reference.tuner.TuningDone);
  const RelayRun run = RunRelayTuner(row.experiment);
  const KorvanOscillationTuningInstance& t = run.tuner;
  ASSERT_GT(run.calls, 0) << "the run did not end";
  if (row.code != 0) {
    EXPECT_EQ(t.StatusCode, row.code);
    EXPECT_FALSE(t.TuningDone);
    EXPECT_EQ(t.Gain, 0.0F);
    EXPECT_EQ(t.Out, 0.0F);
    return;
  }
  ASSERT_TRUE(t.TuningDone) << "status " << t.StatusCode;
  EXPECT_TRUE(t.StatusCode == 0 || t.StatusCode == korvan::kWarnInputNotFinite) << t.StatusCode;
  EXPECT_NEAR(t.CriticalPeriod, reference.tuner.CriticalPeriod,
              0.01F * reference.tuner.CriticalPeriod);
  // A switch of the relay that waits for a missing sample lets the amplitude grow a little.
  EXPECT_NEAR(t.CriticalGain, reference.tuner.CriticalGain, 0.02F * reference.tuner.CriticalGain);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RelayTunerWithMissingSamples,
    testing::Values(MissingRow{"EveryOther", {.badValue = kNaN, .badEvery = 2}, 0},
                    MissingRow{"OneInFour", {.badValue = kInf, .badEvery = 4}, 0},
                    MissingRow{"EveryOtherAwayFromTheOperatingPoint",
                               {.setValue = 130.0F, .badValue = -kInf, .badEvery = 2},
                               0},
                    // 1.5 s of a period of about 4.5 s.
                    MissingRow{"AGapInACycle",
                               {.badFrom = 1500, .badSamples = 150, .badValue = kNaN},
                               korvan::kErrMeasurementMissing},
                    MissingRow{"ASensorThatStaysOut",
                               {.badFrom = 1500, .badSamples = 100000, .badValue = kNaN},
                               korvan::kErrMeasurementMissing}),
    CaseName());

struct FieldRow {
  const char* name;
  RelayExperiment experiment;  // without the field disturbance: the reference run
  int usableAtLeast;           // of the five seeds
  DINT refusedWith = 0;        // the code of every refusal, where only one names the cause
};

class RelayTunerInTheField : public testing::TestWithParam<FieldRow> {};

// What a measurement and an actuator in the field add to the process, over five seeds each. Every
// run ends, and a run that reports results is within 30 % of the undisturbed critical gain and
// 20 % of its period; every other run is refused with a code that names the likely cause.
TEST_P(RelayTunerInTheField, EndsAndReportsNoCriticalPointOffTheProcess) {
  const FieldRow row = GetParam();
  RelayExperiment clean = row.experiment;
  clean.field = {};
  const RelayRun reference = RunRelayTuner(clean, kRunBound);
  ASSERT_TRUE(reference.tuner.TuningDone);
  const REAL ku = reference.tuner.CriticalGain;
  const REAL tu = reference.tuner.CriticalPeriod;
  int usable = 0;
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    RelayExperiment e = row.experiment;
    e.seed = seed;
    const RelayRun run = RunRelayTuner(e, kRunBound);
    const KorvanOscillationTuningInstance& t = run.tuner;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ASSERT_GT(run.calls, 0) << "no end";
    if (t.TuningDone) {
      EXPECT_NEAR(t.CriticalGain, ku, 0.3F * ku);
      EXPECT_NEAR(t.CriticalPeriod, tu, 0.2F * tu);
      EXPECT_EQ(t.StatusCode, 0);
      ++usable;
    } else {
      if (row.refusedWith != 0) {
        EXPECT_EQ(t.StatusCode, row.refusedWith);
      }
      EXPECT_TRUE(t.StatusCode == korvan::kErrOscillationFromNoise ||
                  t.StatusCode == korvan::kErrOscillationFromOutliers ||
                  t.StatusCode == korvan::kErrOscillationFromDisturbance)
          << std::hex << t.StatusCode;
      EXPECT_EQ(t.Gain, 0.0F);
    }
  }
  EXPECT_GE(usable, row.usableAtLeast);
}

// A task of 1.25 ms samples 50 Hz hum 16 times a period, and the PT2 with dead time 3600 times.
constexpr UDINT kAliasingCycle = 1250;

INSTANTIATE_TEST_SUITE_P(
    Disturbances, RelayTunerInTheField,
    testing::Values(
        // One sample in 500 off by 10 % of a measuring range of 100 units.
        FieldRow{"RareSpikes", {.field = {.spikeShare = 0.002F, .spikeSize = 10.0F}}, 5},
        // +-3 units on 1 % of the samples of an oscillation of about +-11.
        FieldRow{"FrequentSpikes", {.field = {.spikeShare = 0.01F, .spikeSize = 3.0F}}, 5},
        FieldRow{
            "SpikesOnAnIntegratingProcess",
            {.process = kIntegratingProcess, .field = {.spikeShare = 0.002F, .spikeSize = 10.0F}},
            5},
        FieldRow{"HumAtAnAliasingCycle",
                 {.field = {.humAmplitude = 2.0F}, .cycleMicroseconds = kAliasingCycle},
                 0,
                 korvan::kErrOscillationFromDisturbance},
        FieldRow{"HumOnTheWayToTheSetPoint",
                 {.setValue = 130.0F,
                  .field = {.humAmplitude = 1.0F},
                  .cycleMicroseconds = kAliasingCycle},
                 0,
                 korvan::kErrOscillationFromDisturbance},
        FieldRow{"ColouredNoise",
                 {.field = {.colouredNoise = 2.0F}, .cycleMicroseconds = kAliasingCycle},
                 0},
        // Noise correlated over 10 cycles, 2 % of the operating point, on three lags without dead
        // time: its reversals from sample to sample show a third of it.
        FieldRow{"ColouredNoiseOnThreeLags",
                 {.process = kThirdOrderProcess, .field = {.colouredNoise = 2.0F}},
                 0,
                 korvan::kErrOscillationFromNoise},
        FieldRow{"ALoadStepInMidTest", {.field = {.load = 10.0F, .loadFrom = 800}}, 5}),
    CaseName());

struct FasterModeRow {
  const char* name;
  RelayExperiment experiment;  // without its noise: the reference run
};

class RelayTunerWithSwitchesInTheDeadTime : public testing::TestWithParam<FasterModeRow> {};

// Noise that crosses the band while the process has not yet answered the run's first relay level
// switches the relay a few times within the dead time. Those switches circle the loop: the
// oscillation that follows has a third of the process's period, alike from cycle to cycle. The
// half period is shorter than the time the process took to move from where it started, which a
// relay oscillation of the process never has: the run is refused as made by the noise.
TEST_P(RelayTunerWithSwitchesInTheDeadTime, AreNotTakenForTheProcess) {
  const FasterModeRow row = GetParam();
  RelayExperiment clean = row.experiment;
  clean.noise = 0.0F;
  clean.field = {};
  const RelayRun reference = RunRelayTuner(clean, kRunBound);
  ASSERT_TRUE(reference.tuner.TuningDone);
  const RelayRun run = RunRelayTuner(row.experiment, kRunBound);
  const KorvanOscillationTuningInstance& t = run.tuner;
  ASSERT_GT(run.calls, 0) << "no end";
  EXPECT_FALSE(t.TuningDone) << "Tu " << t.CriticalPeriod << " for "
                             << reference.tuner.CriticalPeriod;
  EXPECT_EQ(t.StatusCode, korvan::kErrOscillationFromNoise);
  EXPECT_EQ(t.Gain, 0.0F);
}

// The process whose dead time dominates, 400 samples a period; a seed each whose noise made such
// switches.
constexpr UDINT kDeadTimeCycle = 6287;

INSTANTIATE_TEST_SUITE_P(
    Runs, RelayTunerWithSwitchesInTheDeadTime,
    testing::Values(FasterModeRow{"WhiteNoise",
                                  {.process = kDeadTimeDominatedProcess,
                                   .noise = 0.2F,
                                   .seed = 38,
                                   .cycleMicroseconds = kDeadTimeCycle}},
                    FasterModeRow{"ColouredNoise",
                                  {.process = kDeadTimeDominatedProcess,
                                   .seed = 35,
                                   .field = {.colouredNoise = 0.4F, .colouredLag = 5.0F},
                                   .cycleMicroseconds = kDeadTimeCycle}},
                    FasterModeRow{"SmallerColouredNoise",
                                  {.process = kDeadTimeDominatedProcess,
                                   .seed = 51,
                                   .field = {.colouredNoise = 0.2F, .colouredLag = 5.0F},
                                   .cycleMicroseconds = kDeadTimeCycle}}),
    CaseName());

// A first-order lag without dead time, tuned from rest at 0 to 100 in a 10 ms task: the relay
// oscillates with the task's own delay, fourteen cycles a period, the value turning in the cycle
// after each switch. No noise was seen: the process is too fast for the relay test at this cycle.
TEST(TuningClosedLoop, RelayTunerNamesTheTasksOwnOscillation) {
  CycleTime cycle(10000);
  FirstOrderProcess plant(2.0F, 5.0F);
  KorvanOscillationTuningInstance tuner{};
  tuner.SetValue = 100.0F;
  tuner.MaxOut = 100.0F;
  tuner.Enable = true;
  tuner.Start = true;
  for (int n = 0; n < 2000 && !tuner.TuningDone && !tuner.Error; ++n) {
    tuner.ActValue = plant.Value();
    KorvanOscillationTuning(&tuner);
    plant.Step(tuner.Out);
  }
  EXPECT_EQ(tuner.StatusCode, korvan::kErrOscillationTooFast);
  EXPECT_NEAR(tuner.CriticalPeriod, 0.14F, 0.005F);
  EXPECT_EQ(tuner.NoiseLevel, 0.0F);
  EXPECT_FALSE(tuner.TuningDone);
}

}  // namespace
