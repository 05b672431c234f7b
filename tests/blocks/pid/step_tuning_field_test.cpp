// The step tuner on processes made of the library's blocks, with what field measurements have:
// spikes, noise at rest, a load change during the test, an inverse response, missing samples.
// Every run ends, and ends either with a gain within 5 % of the process's or without results and
// with a code that names why; a run without disturbances ends as it always has, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CaseName;
using korvan::test::CycleTime;

// One lag of the chain, K / ((1 + T1 s)(1 + T2 s)) with T2 0 for a first-order one.
struct Lag {
  REAL gain;
  REAL timeConstant1;
  REAL timeConstant2 = 0.0F;
};

// A chain of at most four lags and a dead time; an inverse response subtracts a faster lag of
// its own from the chain's output, before the dead time.
struct Model {
  Lag lags[4];
  int count = 1;
  REAL deadTime = 0.0F;
  bool inverse = false;
  Lag subtracted{0.0F, 0.0F};
};

class Plant {
 public:
  explicit Plant(const Model& model) : model_(model) {
    for (int i = 0; i < model.count; ++i) {
      Setup(lags_[i], model.lags[i]);
    }
    Setup(subtracted_, model.subtracted);
    delay_.DelayTime = model.deadTime;
    delay_.Enable = true;
  }
  ~Plant() {
    delay_.Enable = false;
    KorvanTimeDelay(&delay_);  // releases the delay line
  }
  Plant(const Plant&) = delete;
  Plant& operator=(const Plant&) = delete;

  REAL Value() const { return delay_.Out; }

  void Step(REAL in) {
    REAL x = in;
    for (int i = 0; i < model_.count; ++i) {
      lags_[i].In = x;
      KorvanPT2(&lags_[i]);
      x = lags_[i].Out;
    }
    if (model_.inverse) {
      subtracted_.In = in;
      KorvanPT2(&subtracted_);
      x = x - subtracted_.Out;
    }
    delay_.In = x;
    KorvanTimeDelay(&delay_);
  }

 private:
  static void Setup(KorvanPT2Instance& block, const Lag& lag) {
    block.Gain = lag.gain;
    block.TimeConstant1 = lag.timeConstant1;
    block.TimeConstant2 = lag.timeConstant2;
    block.Enable = true;
  }

  Model model_;
  KorvanPT2Instance lags_[4] = {};
  KorvanPT2Instance subtracted_{};
  KorvanTimeDelayInstance delay_{};
};

// The processes of a benchmark batch, each with a task cycle of some hundreds per T-sum and a
// rest window of about T-sum.
struct Process {
  Model model;
  UDINT cycleMicroseconds;
  REAL settlingTime;
  REAL gain;     // the static gain of the model
  REAL sumTime;  // its T-sum: the sum of its time constants and its dead time
};

constexpr Process kLagWithDeadTime{{{{1.0F, 1.0F}}, 1, 1.0F}, 5000, 2.0F, 1.0F, 2.0F};
constexpr Process kShortDeadTime{{{{1.0F, 1.0F}}, 1, 0.1F}, 1000, 1.1F, 1.0F, 1.1F};
constexpr Process kLongDeadTime{{{{1.0F, 1.0F}}, 1, 5.0F}, 20000, 6.0F, 1.0F, 6.0F};
constexpr Process kSecondOrder{{{{2.0F, 5.0F, 1.0F}}, 1, 0.5F}, 10000, 5.0F, 2.0F, 6.5F};
constexpr Process kSecondOrderDeadTime{{{{1.5F, 8.0F, 2.0F}}, 1, 3.0F}, 20000, 5.0F, 1.5F, 13.0F};
constexpr Process kEqualLags{{{{1.0F, 10.0F, 10.0F}}, 1}, 50000, 5.0F, 1.0F, 20.0F};
constexpr Process kThirdOrder{{{{1.0F, 1.0F, 1.0F}, {1.0F, 1.0F}}, 2}, 5000, 3.0F, 1.0F, 3.0F};
constexpr Process kFourthOrder{
    {{{1.0F, 1.0F, 1.0F}, {1.0F, 1.0F, 1.0F}}, 2}, 5000, 4.0F, 1.0F, 4.0F};
constexpr Process kEighthOrder{
    {{{1.0F, 1.0F, 1.0F}, {1.0F, 1.0F, 1.0F}, {1.0F, 1.0F, 1.0F}, {1.0F, 1.0F, 1.0F}}, 4},
    10000,
    8.0F,
    1.0F,
    8.0F};
constexpr Process kFourLags{
    {{{1.0F, 1.0F, 0.2F}, {1.0F, 0.04F, 0.008F}}, 2}, 1000, 1.3F, 1.0F, 1.248F};
// 2 / (1 + 5 s) - K / (1 + s): an inverse response whose undershoot grows with K.
constexpr Process InverseResponse(REAL k) {
  return {
      {{{2.0F, 5.0F}}, 1, 0.0F, true, {k, 1.0F}}, 10000, 5.0F, 2.0F - k, (10.0F - k) / (2.0F - k)};
}

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kStepHeight = 10.0F;

// What the measurement and the process have besides the process's response, each seeded.
struct Disturbance {
  REAL level = 0.0F;           // rest value the response adds to
  REAL driftPerSecond = 0.0F;  // of the rest value
  REAL settling = 0.0F;        // a change still settling from before the run: its size now,
  REAL settlingTime = 1.0F;    // and its time constant in s
  REAL noise = 0.0F;           // half width of uniform noise
  std::uint32_t seed = 1;
  int spikeAt = 0;  // step cycle of one spike (none at 0), from the clean run's end when negative
  REAL spike = 0.0F;
  int restSpikeAt = 0;     // rest window cycle of one spike, when not 0
  int spikeEvery = 0;      // a spike on one sample in this many, at random
  REAL loadAt = 0.0F;      // step time in T-sum of a load step at the process input, when not 0
  REAL load = 0.0F;        // of the output's range 0 ... 100
  int missEvery = 0;       // every this many a measurement is NaN, when not 0
  REAL missFrom = 0.0F;    // step time in T-sum from which the measurement is NaN, when not 0
  REAL missFor = 1.0E30F;  // for this long, in T-sum
  REAL maxStepTime = 0.0F;
};

struct TunerRun {
  int calls = -1;  // the call that ended the run, -1 if it had not ended
  int stepCalls = 0;
  KorvanStepTuningInstance tuner{};
};

// Tunes from rest until the run ends with results or an error code. `sumTime` places what is
// given in T-sum; `cleanEnd`, the step cycle in which the clean run ended, places a late spike.
TunerRun RunTuner(const Process& p, const Disturbance& d, REAL sumTime = 1.0F, int cleanEnd = 0) {
  CycleTime cycle(p.cycleMicroseconds);
  const double dt = p.cycleMicroseconds * 1.0E-6;
  Plant plant(p.model);
  std::mt19937 random(d.seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  TunerRun run;
  KorvanStepTuningInstance& t = run.tuner;
  t.SettlingTime = p.settlingTime;
  t.MaxStepTime = d.maxStepTime;
  t.StepHeight = kStepHeight;
  t.Enable = true;
  t.Start = true;
  const int spikeAt = d.spikeAt > 0 ? d.spikeAt : (d.spikeAt < 0 ? cleanEnd + d.spikeAt : -1);
  const int maxCalls = static_cast<int>(60.0 * sumTime / dt) + 20000;
  for (int n = 1; n <= maxCalls; ++n) {
    const bool stepping = t.TuningPhase == 3 || t.TuningPhase == 4;
    run.stepCalls += stepping ? 1 : 0;
    const double stepTime = run.stepCalls * dt / sumTime;
    double value = d.level + d.driftPerSecond * ((n - 1) * dt) +
                   d.settling * std::exp(-(n - 1) * dt / d.settlingTime) + plant.Value() +
                   d.noise * unit(random);
    if ((stepping && run.stepCalls == spikeAt) ||
        (t.TuningPhase == 2 && t.SettlingSamples + 1 == d.restSpikeAt) ||
        (d.spikeEvery > 0 && random() % static_cast<unsigned>(d.spikeEvery) == 0)) {
      value += d.spike;
    }
    const bool missing = (d.missEvery > 0 && n % d.missEvery == 0) ||
                         (stepping && d.missFrom > 0.0F && stepTime >= d.missFrom &&
                          stepTime < d.missFrom + d.missFor);
    t.ActValue = missing ? kNaN : static_cast<REAL>(value);
    KorvanStepTuning(&t);
    const bool loaded = stepping && d.loadAt > 0.0F && stepTime >= d.loadAt;
    plant.Step(t.Out + (loaded ? d.load : 0.0F));
    if (t.TuningDone || t.Error) {
      run.calls = n;
      return run;
    }
  }
  return run;
}

// ---- Without disturbances: as it always was ----------------------------------------------

struct CleanRow {
  const char* name;
  Process process;
  Disturbance rest;
  int calls;
  // ProcessGain, SumTimeConstant, Gain, IntegrationTime, DerivativeTime, FilterTime, Quality,
  // StepTime
  REAL found[8];
};

class StepTunerClean : public testing::TestWithParam<CleanRow> {};

// Recorded from the tuner as it was before it judged outliers, the shape of the response and
// missing samples: a clean run gives none of them a say.
TEST_P(StepTunerClean, EndsBitForBitAsBefore) {
  const CleanRow& row = GetParam();
  const TunerRun run = RunTuner(row.process, row.rest);
  const KorvanStepTuningInstance& t = run.tuner;
  ASSERT_TRUE(t.TuningDone) << "status " << t.StatusCode;
  EXPECT_EQ(run.calls, row.calls);
  EXPECT_EQ(t.Outliers, 0U);
  const REAL found[] = {t.ProcessGain,    t.SumTimeConstant, t.Gain,    t.IntegrationTime,
                        t.DerivativeTime, t.FilterTime,      t.Quality, t.StepTime};
  for (std::size_t i = 0; i < std::size(found); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(found[i]), std::bit_cast<std::uint32_t>(row.found[i]))
        << i << ": " << std::hexfloat << found[i] << " for " << row.found[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, StepTunerClean,
    testing::Values(CleanRow{"LagWithShortDeadTime",
                             kShortDeadTime,
                             {},
                             6470,
                             {0x1.fd5c2p-1F, 0x1.12ceb8p+0F, 0x1.0153bp+1F, 0x1.b7b126p-1F,
                              0x1.aa805p-3F, 0x1.553374p-6F, 0x1.9p+6F, 0x1.5789eep+2F}},
                    CleanRow{"LagWithDeadTime",
                             kLagWithDeadTime,
                             {},
                             2407,
                             {0x1.fff03p-1F, 0x1.0085cp+1F, 0x1.0007e8p+1F, 0x1.9a6f9ap+0F,
                              0x1.8e1f74p-2F, 0x1.3e7f9p-5F, 0x1.9p+6F, 0x1.40ce4ap+3F}},
                    CleanRow{"LagWithLongDeadTime",
                             kLongDeadTime,
                             {},
                             1808,
                             {0x1p+0F, 0x1.815308p+2F, 0x1p+1F, 0x1.34426cp+2F, 0x1.2b02fep+0F,
                              0x1.de6b3p-4F, 0x1.9p+6F, 0x1.e1ed9p+4F}},
                    CleanRow{"SecondOrder",
                             kSecondOrder,
                             {},
                             3724,
                             {0x1.fedfccp+0F, 0x1.9c56ap+2F, 0x1.00906cp+0F, 0x1.49dee6p+2F,
                              0x1.3ff97ep+0F, 0x1.fff596p-4F, 0x1.9p+6F, 0x1.01c3cap+5F}},
                    CleanRow{"SecondOrderWithDeadTime",
                             kSecondOrderDeadTime,
                             {},
                             3499,
                             {0x1.7fc70cp+0F, 0x1.9f8fep+3F, 0x1.5587fcp+0F, 0x1.4c731ap+3F,
                              0x1.4279e4p+1F, 0x1.01fb1cp-2F, 0x1.9p+6F, 0x1.03c3b4p+6F}},
                    CleanRow{"TwoEqualLags",
                             kEqualLags,
                             {},
                             2103,
                             {0x1.ffbebp-1F, 0x1.40189p+4F, 0x1.0020acp+1F, 0x1.0013a6p+4F,
                              0x1.f0c9f6p+1F, 0x1.8d6e5ep-2F, 0x1.9p+6F, 0x1.9034bep+6F}},
                    CleanRow{"ThirdOrder",
                             kThirdOrder,
                             {},
                             3607,
                             {0x1.fffaf4p-1F, 0x1.809d98p+1F, 0x1.000286p+1F, 0x1.33b146p+1F,
                              0x1.2a7632p-1F, 0x1.dd89eap-5F, 0x1.9p+6F, 0x1.e0cf3ap+3F}},
                    CleanRow{"FourthOrder",
                             kFourthOrder,
                             {},
                             4807,
                             {0x1.ffff96p-1F, 0x1.00474p+2F, 0x1.000036p+1F, 0x1.9a0b9ap+1F,
                              0x1.8dbe74p-1F, 0x1.3e31f6p-4F, 0x1.9p+6F, 0x1.4064fp+4F}},
                    CleanRow{"EighthOrder",
                             kEighthOrder,
                             {},
                             4807,
                             {0x1p+0F, 0x1.00458p+3F, 0x1p+1F, 0x1.9a08ccp+2F, 0x1.8dbbbcp+0F,
                              0x1.3e2fcap-3F, 0x1.9p+6F, 0x1.4064fp+5F}},
                    CleanRow{"FourLags",
                             kFourLags,
                             {},
                             7463,
                             {0x1.fe9526p-1F, 0x1.3b7848p+0F, 0x1.00b5eep+1F, 0x1.f8c074p-1F,
                              0x1.e99bf4p-3F, 0x1.87aff6p-6F, 0x1.9p+6F, 0x1.8a59e2p+2F}},
                    CleanRow{"OnADriftingRest",
                             kSecondOrder,
                             {.level = 10.0F, .driftPerSecond = 0.05F},
                             4279,
                             {0x1.17fe64p+1F, 0x1.e36e2p+2F, 0x1.d41ff2p-1F, 0x1.82be8p+2F,
                              0x1.77244ep+0F, 0x1.2c1d0cp-3F, 0x1.6d7776p+6F, 0x1.2e2848p+5F}},
                    CleanRow{"AtATimeLimit",
                             kSecondOrder,
                             {.maxStepTime = 25.0F},
                             3002,
                             {0x1.fb3abcp+0F, 0x1.928138p+2F, 0x1.02686p+0F, 0x1.4200fap+2F,
                              0x1.3857fcp+0F, 0x1.f3bffap-4F, 0x1.3e0238p+6F, 0x1.9001f4p+4F}}),
    CaseName());

// ---- Field disturbances ------------------------------------------------------------------

struct FieldRow {
  const char* name;
  Process process;
  Disturbance disturbance;
  DINT refusal;  // 0: TuningDone with a gain within 5 % of the process's
  // With results, a quality below this says that the result is in doubt, in place of the gain's
  // 5 %.
  REAL qualityBelow = 0.0F;
};

class StepTunerInTheField : public testing::TestWithParam<FieldRow> {};

// What is given in T-sum is placed by the process's T-sum, a late spike by the end of the clean
// twin of the run. A run with results has the process's gain within 5 % and T-sum within 10 %,
// or a quality that says otherwise; a refused one leaves no results and the output at 0.
TEST_P(StepTunerInTheField, EndsWithAGoodGainOrRefuses) {
  const FieldRow& row = GetParam();
  const TunerRun clean = RunTuner(row.process, {});
  const TunerRun run = RunTuner(row.process, row.disturbance, row.process.sumTime,
                                clean.tuner.TuningDone ? clean.stepCalls : 0);
  const KorvanStepTuningInstance& t = run.tuner;
  ASSERT_GT(run.calls, 0) << "no end; phase " << t.TuningPhase << " status " << t.StatusCode;
  if (row.refusal == 0) {
    ASSERT_TRUE(t.TuningDone) << "status " << std::hex << t.StatusCode;
    if (row.qualityBelow > 0.0F) {
      EXPECT_LT(t.Quality, row.qualityBelow);
      return;
    }
    EXPECT_NEAR(t.ProcessGain, row.process.gain, 0.05F * row.process.gain);
    EXPECT_NEAR(t.SumTimeConstant, row.process.sumTime, 0.1F * row.process.sumTime);
    EXPECT_NEAR(t.Gain, 2.0F / row.process.gain, 0.06F * 2.0F / row.process.gain);
    return;
  }
  EXPECT_FALSE(t.TuningDone);
  EXPECT_EQ(t.StatusCode, row.refusal) << std::hex << t.StatusCode;
  EXPECT_TRUE(t.Error);
  EXPECT_EQ(t.Gain, 0.0F);
  EXPECT_EQ(t.Quality, 0.0F);
  EXPECT_EQ(t.Out, 0.0F);
}

using korvan::kErrInverseResponse;
using korvan::kErrMeasurementMissing;
using korvan::kErrResponseDisturbed;

INSTANTIATE_TEST_SUITE_P(
    Batch, StepTunerInTheField,
    testing::Values(
        // A spike of the whole response while the process is still in its dead time: once it
        // collapsed T-sum and ended the step with a gain 99 % low.
        FieldRow{"SpikeInTheDeadTime", kSecondOrderDeadTime, {.spikeAt = 60, .spike = 10.0F}, 0},
        FieldRow{"SpikeInTheDeadTimeOfALag", kShortDeadTime, {.spikeAt = 50, .spike = 10.0F}, 0},
        // A spike down by 30 % shortly before the end: once it ended the step 30 % low.
        FieldRow{"SpikeAtTheEnd", kSecondOrder, {.spikeAt = -5, .spike = -3.0F}, 0},
        // A spike in the rest window's second half: once it widened the noise band beyond the
        // response, and the step never ended.
        FieldRow{"SpikeAtRest", kThirdOrder, {.spike = 10.0F, .restSpikeAt = 500}, 0},
        FieldRow{"SpikesOneIn500",
                 kFourLags,
                 {.noise = 0.02F, .seed = 3, .spike = 10.0F, .spikeEvery = 500},
                 0},
        // Uniform noise of 20 % of the response, at rest: once refused as drifting.
        FieldRow{"NoiseAtRest", kFourthOrder, {.level = 50.0F, .noise = 2.0F, .seed = 7}, 0},
        FieldRow{"NoiseAtRestOfALongLag", kEighthOrder, {.noise = 2.0F, .seed = 2}, 0},
        // A load of 2 % and 10 % of the output's range in mid-test: once Ks +20 % and +100 % at
        // quality 100 %.
        FieldRow{"LoadOf2PercentInMidTest",
                 kSecondOrder,
                 {.noise = 0.02F, .loadAt = 2.5F, .load = 2.0F},
                 kErrResponseDisturbed},
        FieldRow{"LoadOf10PercentInMidTest",
                 kLagWithDeadTime,
                 {.loadAt = 2.5F, .load = 10.0F},
                 kErrResponseDisturbed},
        FieldRow{"LoadFallingInMidTest",
                 kThirdOrder,
                 {.noise = 0.02F, .seed = 5, .loadAt = 2.0F, .load = -2.0F},
                 kErrResponseDisturbed},
        // Still settling from an earlier change when the run starts: the response carries on
        // its tail (Ks 7 % high), and the drift of the rest lowers the quality to 60 %.
        FieldRow{"MovedBeforeTheStep",
                 kSecondOrder,
                 {.settling = -3.0F, .settlingTime = 8.0F},
                 0,
                 70.0F},
        // Once Ks 74 % low at quality 100 %.
        FieldRow{"InverseResponse", InverseResponse(1.0F), {}, kErrInverseResponse},
        FieldRow{"DeepInverseResponse",
                 InverseResponse(1.5F),
                 {.noise = 0.02F, .seed = 4},
                 kErrInverseResponse},
        // A small undershoot (1 % of the response) does the T-sum rule no harm.
        FieldRow{"SlightUndershoot", InverseResponse(0.5F), {}, 0},
        // Every second and every fourth measurement missing: once T-sum 50 % and 25 % short.
        FieldRow{"EverySecondSampleMissing", kSecondOrderDeadTime, {.missEvery = 2}, 0},
        FieldRow{"EveryFourthSampleMissing", kFourLags, {.missEvery = 4}, 0},
        // Missing for a fifth of T-sum in the rise: the area would rest on a guess.
        FieldRow{"MissingInTheRise",
                 kShortDeadTime,
                 {.missFrom = 0.3F, .missFor = 0.2F},
                 kErrMeasurementMissing},
        // Missing from mid-test on: once the step went on for as long as Start was held.
        FieldRow{"MissingForGood", kSecondOrder, {.missFrom = 1.5F}, kErrMeasurementMissing}),
    CaseName());

// ---- Time runs on while samples are missing ------------------------------------------------

// The second-order process K 2, T1 5 s, T2 1 s at 10 ms, every second or fourth measurement
// missing: the run's time is real time, and the results lie within 1 % of the clean run's.
TEST(StepTunerMissingSamples, KeepRealTime) {
  const Process process{{{{2.0F, 5.0F, 1.0F}}, 1}, 10000, 5.0F, 2.0F, 6.0F};
  const TunerRun clean = RunTuner(process, {});
  ASSERT_TRUE(clean.tuner.TuningDone);
  for (const int every : {2, 4}) {
    SCOPED_TRACE(every);
    const TunerRun run = RunTuner(process, {.missEvery = every});
    const KorvanStepTuningInstance& t = run.tuner;
    ASSERT_TRUE(t.TuningDone) << "status " << t.StatusCode;
    EXPECT_NEAR(t.IntegrationTime, clean.tuner.IntegrationTime,
                0.01F * clean.tuner.IntegrationTime);
    EXPECT_NEAR(t.ProcessGain, clean.tuner.ProcessGain, 0.01F * clean.tuner.ProcessGain);
    EXPECT_NEAR(t.StepTime, clean.tuner.StepTime, 0.01F * clean.tuner.StepTime);
    EXPECT_EQ(t.Quality, clean.tuner.Quality);
  }
}

}  // namespace
