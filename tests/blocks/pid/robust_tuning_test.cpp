// KorvanRobustTuning on the tuners' own records: the tuners run on processes built from the
// library's blocks, the block forms its setting from their records, and the setting is judged
// on the true process, by a dense frequency scan of its loop and by the loop itself in
// KorvanPID2DOF. Its refusals of records without a usable run, its frequency search against a
// dense scan, and its elementary functions against the C library's.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "blocks/pid/loop_sensitivity.hpp"
#include "blocks/pid/real_functions.hpp"
#include "blocks/pid/robust_design.hpp"
#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;

constexpr UDINT kControllerCycle = 10000;  // us
constexpr int kPlantStepsPerCycle = 10;    // the plant runs in a 1 ms task

// Gain K, up to two lags, a dead time, and an integrator before them when integrating.
struct PlantModel {
  REAL gain;
  REAL lag1;
  REAL lag2;
  REAL deadTime;
  bool integrating;
};

// The process of library blocks: KorvanIntegrator, KorvanPT2 (or KorvanPT1), KorvanTimeDelay,
// with normal measurement noise of the given standard deviation.
class Process {
 public:
  Process(const PlantModel& plant, REAL noise, unsigned seed)
      : plant_(plant), noise_(noise), random_(seed), normal_(0.0, 1.0) {
    integrator_.Gain = plant.gain;
    integrator_.Enable = plant.integrating;
    const REAL lagGain = plant.integrating ? 1.0F : plant.gain;
    pt2_.Gain = lagGain;
    pt2_.TimeConstant1 = plant.lag1;
    pt2_.TimeConstant2 = plant.lag2;
    pt2_.Enable = true;
    delay_.DelayTime = plant.deadTime;
    delay_.Enable = plant.deadTime > 0.0F;
  }
  ~Process() {
    const CycleTime cycle(1000);
    delay_.Enable = false;
    KorvanTimeDelay(&delay_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  REAL Measure() {
    return noise_ > 0.0F ? out_ + static_cast<REAL>(noise_ * normal_(random_)) : out_;
  }

  // One controller cycle of the plant task with the output held.
  void Run(REAL in) {
    const CycleTime cycle(1000);
    for (int i = 0; i < kPlantStepsPerCycle; ++i) {
      REAL signal = in;
      if (plant_.integrating) {
        integrator_.In = signal;
        KorvanIntegrator(&integrator_);
        signal = integrator_.Out;
      }
      pt2_.In = signal;
      KorvanPT2(&pt2_);
      signal = pt2_.Out;
      if (delay_.Enable) {
        delay_.In = signal;
        KorvanTimeDelay(&delay_);
        signal = delay_.Out;
      }
      out_ = signal;
    }
  }

 private:
  PlantModel plant_;
  REAL noise_;
  std::mt19937 random_;
  std::normal_distribution<double> normal_;
  KorvanIntegratorInstance integrator_{};
  KorvanPT2Instance pt2_{};
  KorvanTimeDelayInstance delay_{};
  REAL out_ = 0.0F;
};

// Drives the tuner from rest until it is done or stops.
template <class Tuner>
bool Tune(Tuner& tuner, void (*entry)(Tuner*), const PlantModel& plant, REAL noise) {
  Process process(plant, noise, 7);
  tuner.Enable = true;
  tuner.Start = true;
  for (int n = 0; n < 200000; ++n) {
    tuner.ActValue = process.Measure();
    {
      const CycleTime cycle(kControllerCycle);
      entry(&tuner);
    }
    if (tuner.TuningDone || tuner.Error) {
      break;
    }
    process.Run(tuner.Out);
  }
  return tuner.TuningDone;
}

struct Tuned {
  KorvanStepTuningInstance step{};
  KorvanOscillationTuningInstance relay{};
};

// The step test as korvan-sim's main job runs it: a step of 20 % after 5 s at rest.
constexpr REAL kStepHeight = 20.0F;

KorvanStepTuningInstance StepTest(const PlantModel& plant, REAL noise) {
  KorvanStepTuningInstance step{};
  step.SettlingTime = 5.0F;
  step.StepHeight = kStepHeight;
  EXPECT_TRUE(Tune(step, KorvanStepTuning, plant, noise)) << step.StatusCode;
  return step;
}

// Both tuners as korvan-sim's main job runs them: the output 0 ... 100 % (-100 ... 100 % on an
// integrating process), the relay around 50 % of the output times the gain.
Tuned TuneBoth(const PlantModel& plant, REAL noise) {
  Tuned tuned;
  if (!plant.integrating) {
    tuned.step = StepTest(plant, noise);
  }
  tuned.relay.SetValue = plant.integrating ? 50.0F : 50.0F * plant.gain;
  tuned.relay.MinOut = plant.integrating ? -100.0F : 0.0F;
  tuned.relay.MaxOut = 100.0F;
  EXPECT_TRUE(Tune(tuned.relay, KorvanOscillationTuning, plant, noise)) << tuned.relay.StatusCode;
  return tuned;
}

// One take-over on the records.
void Form(KorvanRobustTuningInstance& robust) {
  const CycleTime cycle(kControllerCycle);
  robust.Enable = true;
  KorvanRobustTuning(&robust);
}

KorvanRobustTuningInstance Recommend(const Tuned& tuned, bool integrating) {
  KorvanRobustTuningInstance robust{};
  robust.OscillationTuning = reinterpret_cast<ADDRESS>(&tuned.relay);
  robust.StepTuning = integrating ? 0 : reinterpret_cast<ADDRESS>(&tuned.step);
  robust.Integrating = integrating;
  Form(robust);
  return robust;
}

PIDParameters SettingOf(const KorvanRobustTuningInstance& r) {
  return {r.Gain, r.IntegrationTime, r.DerivativeTime, r.FilterTime};
}

// The open loop of KorvanPID's law on the process, in LREAL.
std::complex<double> OpenLoop(const PIDParameters& p, const PlantModel& plant, double w) {
  const std::complex<double> s(0.0, w);
  std::complex<double> c = 1.0 + 1.0 / (s * static_cast<double>(p.IntegrationTime));
  if (p.DerivativeTime > 0.0F) {
    c += s * static_cast<double>(p.DerivativeTime) / (1.0 + s * static_cast<double>(p.FilterTime));
  }
  std::complex<double> g =
      static_cast<double>(plant.gain) * std::exp(-s * static_cast<double>(plant.deadTime)) /
      ((1.0 + s * static_cast<double>(plant.lag1)) * (1.0 + s * static_cast<double>(plant.lag2)));
  if (plant.integrating) {
    g /= s;
  }
  return static_cast<double>(p.Gain) * c * g;
}

// The largest |S| on a dense logarithmic grid: 40 000 points a decade over nine decades.
double DenseMs(const PIDParameters& p, const PlantModel& plant) {
  double ms = 0.0;
  for (int i = 0; i <= 360000; ++i) {
    const double w = std::pow(10.0, -4.0 + 9.0 * i / 360000.0);
    ms = std::max(ms, 1.0 / std::abs(1.0 + OpenLoop(p, plant, w)));
  }
  return ms;
}

// KorvanPID2DOF with the setting and its weights, its output band wide enough never to limit.
KorvanPID2DOFInstance PidWith(const KorvanRobustTuningInstance& r, REAL setValue) {
  KorvanPID2DOFInstance pid{};
  pid.Gain = r.Gain;
  pid.IntegrationTime = r.IntegrationTime;
  pid.DerivativeTime = r.DerivativeTime;
  pid.FilterTime = r.FilterTime;
  pid.ProportionalWeight = r.ProportionalWeight;
  pid.DerivativeWeight = r.DerivativeWeight;
  pid.MinOut = -1000.0F;
  pid.MaxOut = 1000.0F;
  pid.SetValue = setValue;
  pid.Enable = true;
  return pid;
}

// A set-point step 0 -> 10 from rest: the error at the end lies within 1 % of the step.
bool Settles(const KorvanRobustTuningInstance& r, const PlantModel& plant) {
  Process process(plant, 0.0F, 1);
  KorvanPID2DOFInstance pid = PidWith(r, 10.0F);
  const double horizon =
      20.0 * (plant.lag1 + plant.lag2 + plant.deadTime) + 15.0 * r.IntegrationTime;
  const int cycles = static_cast<int>(horizon / 0.01);
  REAL error = 0.0F;
  for (int n = 0; n < cycles; ++n) {
    pid.ActValue = process.Measure();
    {
      const CycleTime cycle(kControllerCycle);
      KorvanPID2DOF(&pid);
    }
    process.Run(pid.Out);
    error = std::fabs(pid.ActValue - 10.0F);
  }
  return error < 0.1F;
}

// Ms at most 1.7 on the true process, as predicted on the model, and a set-point step that
// settles.
void ExpectRobustOn(const KorvanRobustTuningInstance& robust, const PlantModel& plant) {
  EXPECT_LE(DenseMs(SettingOf(robust), plant), 1.7)
      << "K " << robust.Gain << " Ti " << robust.IntegrationTime << " Td " << robust.DerivativeTime
      << " Tf " << robust.FilterTime;
  EXPECT_LE(robust.MaxSensitivity, 1.7F);
  EXPECT_GT(robust.MaxSensitivity, 1.0F);
  EXPECT_TRUE(Settles(robust, plant));
}

bool FormsASetting(DINT code) {
  return code == korvan::kInfoSettingOnDescribingFunction ||
         code == korvan::kInfoSettingOnLimitCycle || code == korvan::kInfoSettingOnDeadTimeLimit ||
         code == korvan::kInfoSettingOnRelayAlone || code == korvan::kInfoSettingOnStepModel ||
         code == korvan::kWarnTuningQualityLow || code == korvan::kWarnOutNoiseAboveShare;
}

// ---- The sweep ----------------------------------------------------------------------------------

struct SweepCase {
  const char* name;
  PlantModel plant;
  REAL noise;
  DINT basis;  // the model the setting rests on with the measured Ks; 0: not checked
};

// L / T from 0.05 to 10, lags of second order, integrating processes with and without a lag
// that dominates, and measurement noise; on each the step test's Ks as measured, 5 % low and 5 %
// high. Today's rule of the smaller gain of two models reached Ms 3.2 on the dead-time-dominated
// ones once Ks was 5 % off, and 1.83 on the integrating process with the dominant lag.
const SweepCase kSweep[] = {
    {"LagDominated_LOverT0_05", {1.0F, 20.0F, 0.0F, 1.0F, false}, 0.0F, 0},
    {"LOverT0_2", {1.0F, 5.0F, 0.0F, 1.0F, false}, 0.0F, 0},
    {"Balanced", {1.0F, 1.0F, 0.0F, 1.0F, false}, 0.0F, 0},
    {"LOverT2", {1.0F, 0.5F, 0.0F, 1.0F, false}, 0.0F, 0},
    {"LOverT5", {1.0F, 0.2F, 0.0F, 1.0F, false}, 0.0F, 0},
    {"DeadTimeDominated_LOverT10",
     {1.0F, 0.1F, 0.0F, 1.0F, false},
     0.0F,
     korvan::kInfoSettingOnDeadTimeLimit},
    {"DeadTimeDominatedUnderNoise", {1.0F, 0.1F, 0.0F, 1.0F, false}, 0.01F, 0},
    {"SecondOrderWithDeadTime", {2.0F, 5.0F, 1.0F, 0.5F, false}, 0.0F, 0},
    {"SecondOrderUnderNoise", {2.0F, 5.0F, 1.0F, 0.5F, false}, 0.2F, 0},
    {"SecondOrderLagDominated", {1.0F, 20.0F, 5.0F, 1.0F, false}, 0.0F, 0},
    {"Integrating", {1.0F, 0.0F, 0.0F, 1.0F, true}, 0.0F, korvan::kInfoSettingOnRelayAlone},
    {"IntegratingWithLag", {1.0F, 1.0F, 0.0F, 1.0F, true}, 0.0F, 0},
    {"IntegratingWithDominantLag", {1.0F, 5.0F, 0.0F, 0.2F, true}, 0.0F, 0},
    {"IntegratingUnderNoise", {1.0F, 1.0F, 0.0F, 1.0F, true}, 0.1F, 0},
};

TEST(RobustTuning, KeepsMsAtMost1Point7OnTheSweepWithKsFivePercentOff) {
  for (const SweepCase& row : kSweep) {
    SCOPED_TRACE(row.name);
    const Tuned tuned = TuneBoth(row.plant, row.noise);
    for (const REAL ksScale : {1.0F, 0.95F, 1.05F}) {
      if (row.plant.integrating && ksScale != 1.0F) {
        continue;
      }
      SCOPED_TRACE("Ks x " + std::to_string(ksScale));
      Tuned perturbed = tuned;
      perturbed.step.ProcessGain = tuned.step.ProcessGain * ksScale;
      const KorvanRobustTuningInstance robust = Recommend(perturbed, row.plant.integrating);
      ASSERT_TRUE(robust.Active && !robust.Error) << std::hex << robust.StatusCode;
      EXPECT_TRUE(FormsASetting(robust.StatusCode)) << std::hex << robust.StatusCode;
      if (row.basis != 0 && ksScale == 1.0F) {
        EXPECT_EQ(robust.StatusCode, row.basis);
      }
      ExpectRobustOn(robust, row.plant);
    }
  }
}

// ---- Records that hold no usable run ----------------------------------------------------------

const PlantModel kDefaultPlant{2.0F, 5.0F, 1.0F, 0.5F, false};

// Both tuners' finished runs on korvan-sim's default plant, made once.
const Tuned& Finished() {
  static const Tuned tuned = TuneBoth(kDefaultPlant, 0.0F);
  return tuned;
}

// A tuner's record after `cycles` calls of a run: half tuned.
template <class Tuner>
Tuner Running(Tuner tuner, void (*entry)(Tuner*), int cycles) {
  Process process(kDefaultPlant, 0.0F, 3);
  tuner.Enable = true;
  tuner.Start = true;
  for (int n = 0; n < cycles; ++n) {
    tuner.ActValue = process.Measure();
    const CycleTime cycle(kControllerCycle);
    entry(&tuner);
    process.Run(tuner.Out);
  }
  return tuner;
}

struct RefusalCase {
  const char* name;
  void (*breakIt)(Tuned&, KorvanRobustTuningInstance&);
  DINT error;
  DINT warning;
};

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInfinity = std::numeric_limits<REAL>::infinity();

const RefusalCase kRefusals[] = {
    {"NoTestAtAll",
     [](Tuned&, KorvanRobustTuningInstance& r) {
       r.OscillationTuning = 0;
       r.StepTuning = 0;
     },
     korvan::kErrRelayRecordMissing, korvan::kWarnRelayRecordMissing},
    {"IntegratingWithTheStepTestAlone",
     [](Tuned&, KorvanRobustTuningInstance& r) {
       r.OscillationTuning = 0;
       r.Integrating = true;
     },
     korvan::kErrRelayRecordMissing, korvan::kWarnRelayRecordMissing},
    {"RelayNeverTuned", [](Tuned& t, KorvanRobustTuningInstance&) { t.relay = {}; },
     korvan::kErrRelayResultMissing, korvan::kWarnRelayResultMissing},
    {"RelayHalfTuned",
     [](Tuned& t, KorvanRobustTuningInstance&) {
       KorvanOscillationTuningInstance fresh{};
       fresh.SetValue = 100.0F;
       fresh.MaxOut = 100.0F;
       t.relay = Running(fresh, KorvanOscillationTuning, 1500);
       EXPECT_TRUE(t.relay.TuningActive);
     },
     korvan::kErrRelayResultMissing, korvan::kWarnRelayResultMissing},
    {"RelayRefused",
     [](Tuned& t, KorvanRobustTuningInstance&) {
       // A first-order process of 10 ms with no dead time oscillates faster than the task.
       KorvanOscillationTuningInstance fast{};
       fast.SetValue = 100.0F;
       fast.MaxOut = 100.0F;
       EXPECT_FALSE(Tune(fast, KorvanOscillationTuning, {2.0F, 0.01F, 0.0F, 0.0F, false}, 0.0F));
       EXPECT_EQ(fast.StatusCode, korvan::kErrOscillationTooFast);
       t.relay = fast;
     },
     korvan::kErrRelayResultMissing, korvan::kWarnRelayResultMissing},
    {"RelayAborted",
     [](Tuned& t, KorvanRobustTuningInstance&) {
       t.relay.Start = false;
       const CycleTime cycle(kControllerCycle);
       KorvanOscillationTuning(&t.relay);
     },
     korvan::kErrRelayResultMissing, korvan::kWarnRelayResultMissing},
    {"RelayGainNotANumber",
     [](Tuned& t, KorvanRobustTuningInstance&) { t.relay.CriticalGain = kNaN; },
     korvan::kErrRelayResultMissing, korvan::kWarnRelayResultMissing},
    {"RelaySwingInfinite",
     [](Tuned& t, KorvanRobustTuningInstance&) { t.relay.MeanAmplitude = kInfinity; },
     korvan::kErrRelayResultMissing, korvan::kWarnRelayResultMissing},
    {"RelayNoiseNotANumber",
     [](Tuned& t, KorvanRobustTuningInstance&) { t.relay.NoiseLevel = kNaN; },
     korvan::kErrRelayResultMissing, korvan::kWarnRelayResultMissing},
    {"NoStepTest", [](Tuned&, KorvanRobustTuningInstance& r) { r.StepTuning = 0; },
     korvan::kErrStepRecordMissing, korvan::kWarnStepRecordMissing},
    {"StepNeverTuned", [](Tuned& t, KorvanRobustTuningInstance&) { t.step = {}; },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    {"StepHalfTuned",
     [](Tuned& t, KorvanRobustTuningInstance&) {
       KorvanStepTuningInstance fresh{};
       fresh.SettlingTime = 5.0F;
       fresh.StepHeight = 20.0F;
       t.step = Running(fresh, KorvanStepTuning, 1000);
       EXPECT_TRUE(t.step.TuningActive);
     },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    {"StepGainNotANumber", [](Tuned& t, KorvanRobustTuningInstance&) { t.step.ProcessGain = kNaN; },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    {"StepSumTimeInfinite",
     [](Tuned& t, KorvanRobustTuningInstance&) { t.step.SumTimeConstant = kInfinity; },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    {"StepGainZero", [](Tuned& t, KorvanRobustTuningInstance&) { t.step.ProcessGain = 0.0F; },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    // The step test alone rests on its model, which must be one.
    {"StepAloneNeverTuned",
     [](Tuned& t, KorvanRobustTuningInstance& r) {
       r.OscillationTuning = 0;
       t.step = {};
     },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    {"StepAloneDeadTimeNotANumber",
     [](Tuned& t, KorvanRobustTuningInstance& r) {
       r.OscillationTuning = 0;
       t.step.DeadTime = kNaN;
     },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    {"StepAloneLagNegative",
     [](Tuned& t, KorvanRobustTuningInstance& r) {
       r.OscillationTuning = 0;
       t.step.LagTime = -1.0F;
     },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    {"StepAloneWithoutAModel",
     [](Tuned& t, KorvanRobustTuningInstance& r) {
       r.OscillationTuning = 0;
       t.step.LagTime = 0.0F;
       t.step.DeadTime = 0.0F;
     },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    {"StepAloneWithoutItsStepHeight",
     [](Tuned& t, KorvanRobustTuningInstance& r) {
       r.OscillationTuning = 0;
       t.step.StepHeightUsed = 0.0F;
     },
     korvan::kErrStepResultMissing, korvan::kWarnStepResultMissing},
    {"SwingBeyondWhatKsAllows",
     [](Tuned& t, KorvanRobustTuningInstance&) { t.step.ProcessGain *= 0.05F; },
     korvan::kErrTunersDisagree, korvan::kWarnTunersDisagree},
    {"NoiseShareNegative", [](Tuned&, KorvanRobustTuningInstance& r) { r.MaxOutNoise = -1.0F; },
     korvan::kErrOutNoiseShareInvalid, korvan::kWarnOutNoiseShareInvalid},
    {"NoiseShareNotANumber", [](Tuned&, KorvanRobustTuningInstance& r) { r.MaxOutNoise = kNaN; },
     korvan::kErrOutNoiseShareInvalid, korvan::kWarnOutNoiseShareInvalid},
};

void ExpectNoSetting(const KorvanRobustTuningInstance& r) {
  for (const REAL value : {r.Gain, r.IntegrationTime, r.DerivativeTime, r.FilterTime,
                           r.ProportionalWeight, r.DerivativeWeight, r.MaxSensitivity, r.OutNoise,
                           r.NoiseLevel, r.ProcessGain, r.LagTime, r.DeadTime}) {
    EXPECT_EQ(value, 0.0F);
  }
}

// At the enable edge a record without a usable run is an error and gives no setting; on a later
// update it is the warning, and the setting formed before stays.
TEST(RobustTuning, RefusesRecordsWithoutAUsableRunWithACodeOfTheirOwn) {
  for (const RefusalCase& row : kRefusals) {
    SCOPED_TRACE(row.name);
    Tuned tuned = Finished();
    KorvanRobustTuningInstance refused{};
    refused.OscillationTuning = reinterpret_cast<ADDRESS>(&tuned.relay);
    refused.StepTuning = reinterpret_cast<ADDRESS>(&tuned.step);
    row.breakIt(tuned, refused);
    Form(refused);
    EXPECT_EQ(refused.StatusCode, row.error) << KorvanStatusText(refused.StatusCode);
    EXPECT_TRUE(refused.Error);
    EXPECT_FALSE(refused.Active);
    ExpectNoSetting(refused);

    Tuned good = Finished();
    KorvanRobustTuningInstance kept = Recommend(good, false);
    const REAL gain = kept.Gain;
    ASSERT_GT(gain, 0.0F);
    good = tuned;
    kept.OscillationTuning = refused.OscillationTuning == 0 ? 0 : kept.OscillationTuning;
    kept.StepTuning = refused.StepTuning == 0 ? 0 : kept.StepTuning;
    kept.MaxOutNoise = refused.MaxOutNoise;
    kept.Integrating = refused.Integrating;
    kept.Update = true;
    Form(kept);
    EXPECT_EQ(kept.StatusCode, row.warning) << KorvanStatusText(kept.StatusCode);
    EXPECT_TRUE(kept.Active);
    EXPECT_EQ(kept.Gain, gain);
  }
}

// The relay alone suffices for an integrating process, whose static gain is no figure; the
// record of a process that does not integrate also needs the step test's Ks.
TEST(RobustTuning, FormsTheSettingFromTheRelayAloneOnlyForAnIntegratingProcess) {
  Tuned tuned = Finished();
  tuned.step = {};
  KorvanRobustTuningInstance robust{};
  robust.OscillationTuning = reinterpret_cast<ADDRESS>(&tuned.relay);
  Form(robust);
  EXPECT_EQ(robust.StatusCode, korvan::kErrStepRecordMissing);
  robust.Integrating = true;
  robust.Update = true;
  Form(robust);
  EXPECT_EQ(robust.StatusCode, korvan::kInfoSettingOnRelayAlone);
  EXPECT_TRUE(robust.Active && !robust.Error);
  EXPECT_GT(robust.Gain, 0.0F);
  EXPECT_EQ(robust.ProportionalWeight, 0.0F);
}

// A relay run of quality 37 %, its period 43 task cycles (K = 2, T = 5 s and a second lag of
// 0.1 s, no dead time: the relay sees little more than the task's own delay): the setting comes
// with the caution.
TEST(RobustTuning, CautionsAgainstATunerResultOfLowQuality) {
  const Tuned tuned = TuneBoth({2.0F, 5.0F, 0.1F, 0.0F, false}, 0.0F);
  ASSERT_LT(tuned.relay.Quality, 50.0F);
  const KorvanRobustTuningInstance robust = Recommend(tuned, false);
  EXPECT_EQ(robust.StatusCode, korvan::kWarnTuningQualityLow);
  EXPECT_TRUE(FormsASetting(robust.ModelCode));
  EXPECT_TRUE(robust.Active && !robust.Error);
  EXPECT_GT(robust.Gain, 0.0F);
}

// The setting is what the records held at the take-over: a tuner that runs again changes
// nothing until the next Update edge, which forms it anew.
TEST(RobustTuning, TakesTheRecordsOnlyOnAnEdge) {
  Tuned tuned = Finished();
  KorvanRobustTuningInstance robust = Recommend(tuned, false);
  const REAL gain = robust.Gain;
  const DINT code = robust.StatusCode;
  tuned.step.ProcessGain *= 2.0F;
  for (int i = 0; i < 3; ++i) {
    Form(robust);
  }
  EXPECT_EQ(robust.Gain, gain);
  EXPECT_EQ(robust.StatusCode, code);
  robust.Update = true;
  Form(robust);
  EXPECT_TRUE(robust.UpdateDone);
  EXPECT_LT(robust.Gain, gain);
  robust.Enable = false;
  KorvanRobustTuning(&robust);
  ExpectNoSetting(robust);
  EXPECT_EQ(robust.StatusCode, 0);
}

// ---- The noise at the output -------------------------------------------------------------------

// The loop at rest under measurement noise, in KorvanPID2DOF with the setting: the standard
// deviation of Out, in % of the relay's output span.
double OutNoiseAtRest(const KorvanRobustTuningInstance& r, const PlantModel& plant, REAL noise,
                      REAL setValue) {
  Process process(plant, noise, 11);
  KorvanPID2DOFInstance pid = PidWith(r, setValue);
  double sum = 0.0;
  double squares = 0.0;
  int counted = 0;
  for (int n = 0; n < 60000; ++n) {
    pid.ActValue = process.Measure();
    {
      const CycleTime cycle(kControllerCycle);
      KorvanPID2DOF(&pid);
    }
    process.Run(pid.Out);
    if (n >= 30000) {
      sum += pid.Out;
      squares += static_cast<double>(pid.Out) * pid.Out;
      ++counted;
    }
  }
  const double mean = sum / counted;
  return std::sqrt(squares / counted - mean * mean);
}

// Under uniform noise of +-0.5 the AMIGO PID with Tf = Td / 10 moved the output 16 % peak to
// peak. The filter chosen from the measured noise keeps Out's standard deviation within
// MaxOutNoise of the span, and the prediction agrees with the loop.
TEST(RobustTuning, ChoosesTheFilterFromTheMeasuredNoise) {
  const PlantModel plant{2.0F, 5.0F, 1.0F, 0.5F, false};
  constexpr REAL kNoise = 0.3F;
  const Tuned tuned = TuneBoth(plant, kNoise);
  ASSERT_GT(tuned.relay.NoiseLevel, 0.0F);
  // The derivative's filter: a tenth of Td where that keeps the share, longer where it does
  // not, and a PI where no filter shorter than Td would.
  enum class Filter { kTenth, kLonger, kNone };
  struct Case {
    REAL share;
    Filter filter;
  };
  for (const Case& c :
       {Case{5.0F, Filter::kTenth}, Case{2.0F, Filter::kLonger}, Case{0.0F, Filter::kNone}}) {
    SCOPED_TRACE("MaxOutNoise " + std::to_string(c.share));
    KorvanRobustTuningInstance robust{};
    robust.OscillationTuning = reinterpret_cast<ADDRESS>(&tuned.relay);
    robust.StepTuning = reinterpret_cast<ADDRESS>(&tuned.step);
    robust.MaxOutNoise = c.share;
    Form(robust);
    ASSERT_TRUE(robust.Active) << std::hex << robust.StatusCode;
    EXPECT_EQ(robust.DerivativeTime > 0.0F, c.filter != Filter::kNone);
    if (c.filter == Filter::kTenth) {
      EXPECT_EQ(robust.FilterTime, robust.DerivativeTime / 10.0F);
    } else if (c.filter == Filter::kLonger) {
      EXPECT_GT(robust.FilterTime, robust.DerivativeTime / 10.0F);
      EXPECT_NEAR(robust.OutNoise, c.share, 1e-3);
    }
    const double share = c.share > 0.0F ? c.share : 1.0;
    EXPECT_LE(robust.OutNoise, share * 1.0001);
    const double measured = OutNoiseAtRest(robust, plant, kNoise, 100.0F);
    EXPECT_NEAR(measured, robust.OutNoise, 0.25 * robust.OutNoise);
    EXPECT_LE(measured, 1.2 * share);
    EXPECT_LE(DenseMs(SettingOf(robust), plant), 1.7);
  }
}

// Noise that even a PI passes on beyond the share: the setting is formed, with the warning.
TEST(RobustTuning, WarnsWhereEvenAPiPassesMoreNoiseThanTheShare) {
  const PlantModel plant{2.0F, 5.0F, 1.0F, 0.5F, false};
  Tuned tuned = TuneBoth(plant, 0.0F);
  tuned.relay.NoiseLevel = 5.0F;
  KorvanRobustTuningInstance robust = Recommend(tuned, false);
  EXPECT_EQ(robust.StatusCode, korvan::kWarnOutNoiseAboveShare);
  EXPECT_TRUE(robust.Active);
  EXPECT_EQ(robust.DerivativeTime, 0.0F);
  EXPECT_GT(robust.OutNoise, 1.0F);
  EXPECT_GT(robust.Gain, 0.0F);
}

// ---- The step test alone -----------------------------------------------------------------------

// A PLC program with the step test alone gets the AMIGO setting on the step's own model: on the
// self-regulating processes of the sweep, with Ks as measured and 5 % off, Ms at most 1.7 on the
// true process, and under noise Out's noise as predicted, a share of the step the test made.
TEST(RobustTuning, FormsTheSettingFromTheStepTestAloneWithMsAtMost1Point7) {
  for (const SweepCase& row : kSweep) {
    if (row.plant.integrating) {
      continue;
    }
    SCOPED_TRACE(row.name);
    const KorvanStepTuningInstance measured = StepTest(row.plant, row.noise);
    for (const REAL ksScale : {1.0F, 0.95F, 1.05F}) {
      SCOPED_TRACE("Ks x " + std::to_string(ksScale));
      KorvanStepTuningInstance step = measured;
      step.ProcessGain = measured.ProcessGain * ksScale;
      KorvanRobustTuningInstance robust{};
      robust.StepTuning = reinterpret_cast<ADDRESS>(&step);
      Form(robust);
      ASSERT_TRUE(robust.Active && !robust.Error) << std::hex << robust.StatusCode;
      EXPECT_EQ(robust.ModelCode, korvan::kInfoSettingOnStepModel);
      EXPECT_TRUE(FormsASetting(robust.StatusCode)) << std::hex << robust.StatusCode;
      EXPECT_EQ(robust.ProcessGain, step.ProcessGain);
      EXPECT_EQ(robust.LagTime, step.LagTime);
      ExpectRobustOn(robust, row.plant);
      if (row.noise > 0.0F && ksScale == 1.0F) {
        // The step's noise figure, half its largest residual at rest, is 1.5 standard deviations
        // of normal noise: the prediction is an upper bound, within the default share of 1 %.
        const double out = 100.0 *
                           OutNoiseAtRest(robust, row.plant, row.noise, 50.0F * row.plant.gain) /
                           kStepHeight;
        EXPECT_LE(out, 1.05 * robust.OutNoise);
        EXPECT_GE(out, 0.5 * robust.OutNoise);
        EXPECT_LE(robust.OutNoise, 1.0001F);
      }
    }
  }
}

// A record whose moments leave no dead time (a spread as large as T_sum squared, the lag alone):
// the setting takes one cycle, the delay of the task's sampling, where the AMIGO gain, which grows
// as T / L, would be infinite; the sampled loop on that lag bears it.
TEST(RobustTuning, TakesTheStepModelsDeadTimeAsAtLeastOneCycle) {
  const PlantModel lag{2.0F, 5.0F, 0.0F, 0.0F, false};
  KorvanStepTuningInstance step = StepTest(lag, 0.0F);
  step.LagTime = step.SumTimeConstant;
  step.DeadTime = 0.0F;
  KorvanRobustTuningInstance robust{};
  robust.StepTuning = reinterpret_cast<ADDRESS>(&step);
  Form(robust);
  ASSERT_TRUE(robust.Active) << std::hex << robust.StatusCode;
  EXPECT_EQ(robust.DeadTime, step.CycleTime);
  EXPECT_TRUE(std::isfinite(robust.Gain));
  EXPECT_TRUE(Settles(robust, lag));
}

// Step records of extreme figures beside a dead time of 1.5 s: a lag 15 decades shorter is none
// to the setting; a lag and a cycle of 1e-20 s would put the grid's top where the dead time's
// phase leaves what the sine can reduce, and a cycle of 1e-30 s the corners so far apart that no
// grid spans them in REAL: no setting is formed, and the search ends.
TEST(RobustTuning, EndsItsSearchOnStepRecordsOfExtremeFigures) {
  struct Case {
    const char* name;
    REAL lag;
    REAL cycle;
    REAL deadTime;
    bool formed;
  };
  for (const Case c : {Case{"LagFarBelowACycle", 1.8e-15F, 0.01F, 1.549F, true},
                       Case{"PhaseBeyondTheSine", 1e-20F, 1e-20F, 1.549F, false},
                       Case{"CornersNoGridSpans", 1e11F, 1e-30F, 1e-30F, false}}) {
    SCOPED_TRACE(c.name);
    KorvanStepTuningInstance step = Finished().step;
    step.LagTime = c.lag;
    step.CycleTime = c.cycle;
    step.DeadTime = c.deadTime;
    KorvanRobustTuningInstance robust{};
    robust.StepTuning = reinterpret_cast<ADDRESS>(&step);
    Form(robust);
    if (c.formed) {
      EXPECT_EQ(robust.StatusCode, korvan::kInfoSettingOnStepModel);
      EXPECT_EQ(robust.LagTime, 0.0F);
      EXPECT_LE(DenseMs(SettingOf(robust), {step.ProcessGain, 0.0F, 0.0F, step.DeadTime, false}),
                1.7);
    } else {
      EXPECT_EQ(robust.StatusCode, korvan::kErrStepResultMissing);
      EXPECT_TRUE(robust.Error);
      ExpectNoSetting(robust);
    }
  }
}

// ---- The frequency search -------------------------------------------------------------------

struct SearchCase {
  const char* name;
  PIDParameters pid;
  korvan::ProcessModel model;
  bool stable;
};

// The search against the dense scan: lag and dead time dominated, PI and PID, integrating with and
// without a lag, a peak far out where the dead time turns the curve fast, and loops that are
// unstable by a gain margin below 1 or a double integrator under a PI.
const SearchCase kSearches[] = {
    {"PidOnLagDominated", {6.8F, 5.4F, 0.54F, 0.054F}, {1.0F, 20.0F, 1.0F, false}, true},
    {"PiOnPureDeadTime", {0.2F, 0.4F, 0.0F, 0.0F}, {1.0F, 0.0F, 1.0F, false}, true},
    {"PidOnBalanced", {0.57F, 0.98F, 0.37F, 0.037F}, {1.0F, 1.0F, 1.0F, false}, true},
    {"AggressivePiOnDeadTime", {0.34F, 0.52F, 0.0F, 0.0F}, {1.0F, 0.1F, 1.0F, false}, true},
    {"PidWithALongFilter", {1.6F, 4.2F, 0.58F, 0.4F}, {2.0F, 5.0F, 1.2F, false}, true},
    {"PidOnIntegrating", {0.45F, 8.0F, 0.5F, 0.05F}, {1.0F, 0.0F, 1.0F, true}, true},
    {"PidOnIntegratingWithLag", {0.54F, 10.9F, 2.9F, 0.29F}, {1.0F, 5.0F, 0.2F, true}, true},
    {"PiAboveTheGainMargin", {1.2F, 0.5F, 0.0F, 0.0F}, {1.0F, 0.1F, 1.0F, false}, false},
    {"PiOnADoubleIntegrator", {0.5F, 10.0F, 0.0F, 0.0F}, {1.0F, 100.0F, 0.01F, true}, false},
};

TEST(RobustTuning, PredictsMsAsADenseScanOfTheLoopDoes) {
  for (const SearchCase& row : kSearches) {
    SCOPED_TRACE(row.name);
    const korvan::LoopRobustness found = korvan::RobustnessOf(row.pid, row.model);
    EXPECT_EQ(found.stable, row.stable);
    if (row.stable) {
      const PlantModel plant{row.model.gain, row.model.lag, 0.0F, row.model.deadTime,
                             row.model.integrating};
      const double dense = DenseMs(row.pid, plant);
      EXPECT_NEAR(found.maxSensitivity, dense, 1e-4 * dense);
    } else {
      EXPECT_EQ(found.maxSensitivity, 0.0F);
    }
  }
}

// The block's elementary functions against the C library's, over the ranges they serve: a few
// units in the last place.
TEST(RobustTuning, ComputesItsElementaryFunctionsToAFewUnitsInTheLastPlace) {
  const auto units = [](double ours, double reference) {
    return std::fabs(ours - reference) / static_cast<double>(std::numeric_limits<REAL>::epsilon()) /
           std::fmax(std::fabs(reference), 1e-30);
  };
  double arcTangent = 0.0;
  double sine = 0.0;
  double logarithm = 0.0;
  double exponential = 0.0;
  for (int i = -4000; i <= 4000; ++i) {
    const auto x = static_cast<REAL>(std::pow(10.0, i / 1000.0));
    for (const REAL signed_x : {x, -x}) {
      arcTangent = std::fmax(arcTangent, units(korvan::ArcTangent(signed_x), std::atan(signed_x)));
    }
    logarithm = std::fmax(logarithm, std::fabs(korvan::NaturalLog(x) - std::log(x)) /
                                         static_cast<double>(std::numeric_limits<REAL>::epsilon()) /
                                         std::fmax(std::fabs(std::log(x)), 1.0));
    const auto phase = static_cast<REAL>(i) * 0.37F;  // +-1480 rad
    const korvan::SineCosine sc = korvan::SinCos(phase);
    sine = std::fmax(sine, std::fabs(sc.sine - std::sin(static_cast<double>(phase))));
    sine = std::fmax(sine, std::fabs(sc.cosine - std::cos(static_cast<double>(phase))));
    const auto argument = static_cast<REAL>(i) * 0.02F;  // +-80
    exponential = std::fmax(exponential, units(korvan::Exponential(argument), std::exp(argument)));
  }
  EXPECT_LE(arcTangent, 3.0);
  EXPECT_LE(logarithm, 3.0);
  EXPECT_LE(sine, 4e-7);
  EXPECT_LE(exponential, 3.0);
  EXPECT_EQ(korvan::Exponential(-100.0F), 0.0F);
}

}  // namespace
