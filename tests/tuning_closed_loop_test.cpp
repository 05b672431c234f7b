// The tuners on processes built from the library's own blocks, and the PID block with the
// parameters they find. As the application does it, the results are copied into the PID block;
// the tuners never call it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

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

}  // namespace
