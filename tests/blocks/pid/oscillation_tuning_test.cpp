// The relay-oscillation tuner against scripted process values: a square wave whose extremes and
// period are exact in REAL makes every figure of the evaluation predictable.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CaseName;
using korvan::test::CycleTime;

// 0.125 s is exact in binary: the elapsed times and periods below are exact.
constexpr UDINT kCycleMicroseconds = 125000;
constexpr REAL kCycle = 0.125F;
constexpr REAL kPi = 3.14159265358979F;

struct Setup {
  REAL setValue = 20.0F;
  REAL minOut = 0.0F;
  REAL maxOut = 100.0F;
  bool invert = false;
};

KorvanOscillationTuningInstance Tuner(const Setup& s) {
  KorvanOscillationTuningInstance inst{};
  inst.SetValue = s.setValue;
  inst.MinOut = s.minOut;
  inst.MaxOut = s.maxOut;
  inst.Invert = s.invert;
  inst.Enable = true;
  return inst;
}

// x oscillates about the normalised set point: `high` above it for the first half of each
// period, `low` below it for the second half.
struct SquareWave {
  int period = 120;
  REAL high = 6.0F;
  REAL low = 6.0F;

  REAL Deviation(int n) const { return (n % period) < period / 2 ? high : -low; }
};

// The ActValue that puts x = Direction x ActValue at sp + deviation.
REAL ActValueFor(const KorvanOscillationTuningInstance& inst, REAL deviation) {
  return inst.Invert ? inst.SetValue - deviation : inst.SetValue + deviation;
}

// Calls the block with the wave from sample `n` on until `done` holds; returns the calls made.
int RunUntil(KorvanOscillationTuningInstance& inst, const std::function<SquareWave()>& wave, int& n,
             const std::function<bool()>& done, int maxCalls = 5000) {
  for (int calls = 1; calls <= maxCalls; ++calls, ++n) {
    inst.ActValue = ActValueFor(inst, wave().Deviation(n));
    KorvanOscillationTuning(&inst);
    if (done()) {
      ++n;
      return calls;
    }
  }
  return -1;
}

// ---- Parameters and start -------------------------------------------------------------------

struct LimitRow {
  const char* name;
  REAL minOut;
  REAL maxOut;
};

class OscillationLimits : public testing::TestWithParam<LimitRow> {};

TEST_P(OscillationLimits, AreRefusedAsErrorThenAsWarning) {
  CycleTime cycle(kCycleMicroseconds);
  const LimitRow row = GetParam();
  auto inst = Tuner({20.0F, row.minOut, row.maxOut, false});
  KorvanOscillationTuning(&inst);
  EXPECT_EQ(inst.StatusCode, korvan::kErrOutputLimits);
  EXPECT_FALSE(inst.Active);
  EXPECT_TRUE(inst.Error);
  EXPECT_EQ(inst.TuningState, 0);

  inst.MinOut = 0.0F;
  inst.MaxOut = 100.0F;
  inst.Update = true;
  KorvanOscillationTuning(&inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.UpdateDone);
  inst.Update = false;
  KorvanOscillationTuning(&inst);

  inst.MinOut = row.minOut;
  inst.MaxOut = row.maxOut;
  inst.Update = true;
  KorvanOscillationTuning(&inst);
  EXPECT_EQ(inst.StatusCode, korvan::kWarnOutputLimits);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.UpdateDone);
  EXPECT_EQ(inst.MaxOutUsed, 100.0F);
  EXPECT_EQ(inst.Out, 0.0F);  // Ready with Start FALSE: the old MinOut
}

INSTANTIATE_TEST_SUITE_P(Refused, OscillationLimits,
                         testing::Values(LimitRow{"Equal", 5.0F, 5.0F},
                                         LimitRow{"Crossed", 10.0F, -10.0F}),
                         CaseName());

struct StartRow {
  const char* name;
  bool invert;
  REAL actValue;
  REAL expectedOut;
  REAL expectedHysteresis;
};

class OscillationStart : public testing::TestWithParam<StartRow> {};

// Start TRUE at enable starts in the first call. The first relay level pushes the process
// towards the set point; the band is 0.5 % of the initial error, at least 0.2.
TEST_P(OscillationStart, SetsTheFirstRelayLevelAndTheBand) {
  CycleTime cycle(kCycleMicroseconds);
  const StartRow row = GetParam();
  auto inst = Tuner({20.0F, -5.0F, 50.0F, row.invert});
  inst.ActValue = row.actValue;
  inst.Start = true;
  KorvanOscillationTuning(&inst);
  EXPECT_TRUE(inst.TuningActive);
  EXPECT_EQ(inst.TuningState, 2);
  EXPECT_EQ(inst.Attempt, 1);
  EXPECT_EQ(inst.Out, row.expectedOut);
  EXPECT_FLOAT_EQ(inst.Hysteresis, row.expectedHysteresis);
  EXPECT_EQ(inst.RelayAmplitude, 27.5F);
  const REAL sp = row.invert ? -20.0F : 20.0F;
  EXPECT_EQ(inst.Maxima[0], sp);
  EXPECT_EQ(inst.Minima[0], sp);

  // The extremes are those of x = Direction x ActValue.
  inst.ActValue = row.invert ? -30.0F : 30.0F;
  KorvanOscillationTuning(&inst);
  EXPECT_EQ(inst.Maxima[0], 30.0F);
  EXPECT_EQ(inst.MaxTimes[0], kCycle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OscillationStart,
    testing::Values(StartRow{"BelowSetPoint", false, -80.0F, 50.0F, 0.5F},
                    StartRow{"AboveSetPoint", false, 30.0F, -5.0F, 0.2F},
                    StartRow{"AtSetPoint", false, 20.0F, 50.0F, 0.2F},
                    StartRow{"InvertedBelowSetPoint", true, 10.0F, -5.0F, 0.2F},
                    StartRow{"InvertedAboveSetPoint", true, 120.0F, 50.0F, 0.5F},
                    StartRow{"ErrorOf60", false, -40.0F, 50.0F, 0.3F}),
    CaseName());

// ---- A whole run ------------------------------------------------------------------------------

struct DirectionRow {
  const char* name;
  bool invert;
};

class OscillationRun : public testing::TestWithParam<DirectionRow> {};

// 120 samples per period, centred on the set point: accepted in the first run with quality 100.
// The evaluation comes in the step after the fourth cycle, the results one step later; Out is
// left at the mean output while Start is held and falls to MinOut with Start.
TEST_P(OscillationRun, GivesQuality100AndTheClosedLoopRules) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({20.0F, 10.0F, 90.0F, GetParam().invert});
  const SquareWave wave{120, 6.0F, 6.0F};
  const auto constant = [&] { return wave; };
  int n = 0;
  inst.Start = true;
  ASSERT_GT(RunUntil(inst, constant, n, [&] { return inst.TuningState == 3; }), 0);
  EXPECT_EQ(inst.CycleIndex, 3);
  EXPECT_TRUE(inst.TuningActive);
  RunUntil(inst, constant, n, [] { return true; });
  EXPECT_EQ(inst.TuningState, 4);
  EXPECT_FALSE(inst.TuningDone);
  RunUntil(inst, constant, n, [] { return true; });
  EXPECT_EQ(inst.TuningState, 1);
  EXPECT_TRUE(inst.TuningDone);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_EQ(inst.Attempt, 1);
  EXPECT_EQ(inst.StatusCode, 0);

  EXPECT_EQ(inst.CriticalPeriod, 120.0F * kCycle);
  EXPECT_EQ(inst.MeanAmplitude, 6.0F);
  EXPECT_EQ(inst.MeanCenter, inst.Invert ? -20.0F : 20.0F);
  EXPECT_EQ(inst.Quality, 100.0F);
  const REAL ku = 4.0F * 40.0F / (kPi * 6.0F);
  EXPECT_FLOAT_EQ(inst.CriticalGain, ku);
  EXPECT_FLOAT_EQ(inst.Gain, 0.6F * ku);
  EXPECT_EQ(inst.IntegrationTime, 7.5F);
  EXPECT_FLOAT_EQ(inst.DerivativeTime, 1.8F);
  EXPECT_FLOAT_EQ(inst.FilterTime, 0.18F);
  // The last cycle runs from one first low sample to the next, both included: 60 steps at the
  // upper level, then 61 at the lower one, as the relay does not switch in the final step.
  EXPECT_FLOAT_EQ(inst.MeanOut, (60.0F * 90.0F + 61.0F * 10.0F) / 121.0F);
  EXPECT_EQ(inst.Out, inst.MeanOut);

  RunUntil(
      inst, constant, n, [] { return false; }, 10);
  EXPECT_EQ(inst.Out, inst.MeanOut);
  EXPECT_TRUE(inst.TuningDone);

  inst.Start = false;
  RunUntil(inst, constant, n, [] { return true; });
  EXPECT_EQ(inst.Out, 10.0F);
  EXPECT_FALSE(inst.TuningDone);
  EXPECT_FLOAT_EQ(inst.Gain, 0.6F * ku);  // the results stay for the application to copy
}

INSTANTIATE_TEST_SUITE_P(Direction, OscillationRun,
                         testing::Values(DirectionRow{"Direct", false},
                                         DirectionRow{"Inverted", true}),
                         CaseName());

struct SecondRunRow {
  const char* name;
  REAL secondLow;  // the second run's excursion below the set point; 9 above it
  REAL quality;    // of the second run, %, or 0 where it is refused
};

class OscillationSecondRun : public testing::TestWithParam<SecondRunRow> {};

// A first run of quality 50 is repeated, and there is no third run. The second run's quality,
// though lower still, is the one reported, down to the floor of 25 %; below it the oscillation is
// far from what a relay oscillation of the process has, and the run is refused.
TEST_P(OscillationSecondRun, ReportsItsQualityDownToTheFloor) {
  CycleTime cycle(kCycleMicroseconds);
  const SecondRunRow row = GetParam();
  auto inst = Tuner({0.0F, 0.0F, 100.0F, false});
  const auto wave = [&] {
    return inst.Attempt < 2 ? SquareWave{120, 9.0F, 3.0F} : SquareWave{120, 9.0F, row.secondLow};
  };
  int n = 0;
  inst.Start = true;
  ASSERT_GT(RunUntil(inst, wave, n, [&] { return inst.Attempt == 2; }), 0);
  EXPECT_FLOAT_EQ(inst.QualityFactor, 0.5F);  // 2 x 3 / (9 + 3)
  EXPECT_EQ(inst.TuningState, 2);
  EXPECT_EQ(inst.CycleIndex, 0);
  EXPECT_EQ(inst.SumTime, 0.0);
  // The repeat is centred on the mean output of the last cycle.
  const REAL d = std::fmin(100.0F - inst.MeanOut, inst.MeanOut);
  EXPECT_EQ(inst.RelayAmplitude, d);
  EXPECT_EQ(inst.RelayHigh, inst.MeanOut + d);
  EXPECT_EQ(inst.RelayLow, inst.MeanOut - d);

  ASSERT_GT(RunUntil(inst, wave, n, [&] { return inst.TuningState == 1; }), 0);
  EXPECT_EQ(inst.Attempt, 2);
  if (row.quality > 0.0F) {
    EXPECT_TRUE(inst.TuningDone);
    EXPECT_FLOAT_EQ(inst.Quality, row.quality);
    EXPECT_EQ(inst.StatusCode, 0);
    return;
  }
  EXPECT_FALSE(inst.TuningDone);
  EXPECT_EQ(inst.StatusCode, korvan::kErrOscillationFromDisturbance);
  EXPECT_TRUE(inst.Error);
  EXPECT_EQ(inst.Gain, 0.0F);
  EXPECT_EQ(inst.Quality, 0.0F);
  EXPECT_EQ(inst.Out, 0.0F);
}

INSTANTIATE_TEST_SUITE_P(Runs, OscillationSecondRun,
                         testing::Values(SecondRunRow{"Quality36", 2.0F, 400.0F / 11.0F},
                                         SecondRunRow{"Quality20", 1.0F, 0.0F}),
                         CaseName());

struct SamplingRow {
  const char* name;
  int period;
  DINT code;  // 0: accepted after a repeat
};

class OscillationSampling : public testing::TestWithParam<SamplingRow> {};

// A period of 30 samples is accepted after a repeat, with its quality of 30 / 110. Fewer than
// 27.5 samples put the quality below the floor; with no noise seen and the value turning at the
// switch (no dead time shows), or below ten samples locked to the task, the oscillation is the
// task's own: too fast for it. Either refuses the run with Out 0 until Start falls.
TEST_P(OscillationSampling, RefusesTooFewSamplesPerPeriod) {
  CycleTime cycle(kCycleMicroseconds);
  const SamplingRow row = GetParam();
  auto inst = Tuner({0.0F, 2.0F, 100.0F, false});
  const auto wave = [&] { return SquareWave{row.period, 6.0F, 6.0F}; };
  int n = 0;
  inst.Start = true;
  ASSERT_GT(RunUntil(inst, wave, n, [&] { return inst.TuningState == 3; }), 0);
  RunUntil(inst, wave, n, [] { return true; });
  EXPECT_EQ(inst.CriticalPeriod, static_cast<REAL>(row.period) * kCycle);
  if (row.code == 0) {
    EXPECT_EQ(inst.StatusCode, 0);
    EXPECT_EQ(inst.TuningState, 2);
    EXPECT_EQ(inst.Attempt, 2);
    ASSERT_GT(RunUntil(inst, wave, n, [&] { return inst.TuningDone != 0; }), 0);
    EXPECT_FLOAT_EQ(inst.Quality, 100.0F * static_cast<REAL>(row.period) / 110.0F);
    return;
  }
  EXPECT_EQ(inst.StatusCode, row.code);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_FALSE(inst.TuningDone);
  EXPECT_EQ(inst.TuningState, 1);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.Gain, 0.0F);
  EXPECT_EQ(inst.Quality, 0.0F);
  RunUntil(
      inst, wave, n, [] { return false; }, 5);
  EXPECT_EQ(inst.Out, 0.0F);
  inst.Start = false;
  RunUntil(inst, wave, n, [] { return true; });
  EXPECT_EQ(inst.Out, 2.0F);  // MinOut
  EXPECT_EQ(inst.StatusCode, row.code);

  // A new start does not clear the error; it runs nevertheless.
  inst.Start = true;
  RunUntil(inst, wave, n, [] { return true; });
  EXPECT_EQ(inst.TuningState, 2);
  EXPECT_EQ(inst.StatusCode, row.code);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, OscillationSampling,
    testing::Values(SamplingRow{"ThirtySamples", 30, 0},
                    SamplingRow{"TenSamples", 10, korvan::kErrOscillationTooFast},
                    SamplingRow{"EightSamples", 8, korvan::kErrOscillationTooFast}),
    CaseName());

// ---- Noise ------------------------------------------------------------------------------------

// The square wave with noise that alternates in sign from sample to sample: every change but the
// wave's own steps reverses, by twice the noise. With `longerLow`, every other low half lasts
// that many samples longer.
struct NoisyWave {
  SquareWave wave;
  REAL noise;
  int longerLow = 0;
  REAL Deviation(int n) const {
    const int pair = 2 * wave.period + longerLow;
    const int at = n % pair;
    const bool high = at < wave.period ? at < wave.period / 2 : at - wave.period < wave.period / 2;
    return (high ? wave.high : -wave.low) + (n % 2 == 0 ? noise : -noise);
  }
};

int RunNoisy(KorvanOscillationTuningInstance& inst, const NoisyWave& wave,
             const std::function<bool()>& done, int maxCalls = 5000) {
  for (int n = 0; n < maxCalls; ++n) {
    inst.ActValue = ActValueFor(inst, wave.Deviation(n));
    KorvanOscillationTuning(&inst);
    if (done()) {
      return n + 1;
    }
  }
  return -1;
}

// Noise that crosses the band of 0.2: at the end of the first cycle the band is widened to 2.5
// times the noise measured (reversals of 0.5 are 0.5 / 1.27 standard deviations) and the four
// cycles are recorded again. An oscillation well above that band then gives results.
TEST(OscillationTuning, WidensABandTheNoiseCrossesAndRecordsAgain) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({20.0F, 10.0F, 90.0F, false});
  inst.Start = true;
  const NoisyWave wave{{120, 12.0F, 12.0F}, 0.25F};
  ASSERT_GT(RunNoisy(inst, wave, [&] { return inst.BandWidenings == 1; }), 0);
  EXPECT_EQ(inst.CycleIndex, 0);
  EXPECT_NEAR(inst.NoiseLevel, 0.5F / 1.27F, 0.01F);
  EXPECT_FLOAT_EQ(inst.Hysteresis, 2.5F * inst.NoiseLevel);
  EXPECT_EQ(inst.Samples, 0U);

  ASSERT_GT(RunNoisy(inst, wave, [&] { return inst.TuningDone != 0; }), 0);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.CycleRestarts, 0);
  EXPECT_GE(inst.Hysteresis, 2.0F * inst.NoiseLevel);
  EXPECT_EQ(inst.CriticalPeriod, 120.0F * kCycle);
  EXPECT_FLOAT_EQ(inst.MeanAmplitude, 12.25F);
}

// Noise of two parts: one that alternates from sample to sample, and a larger one that changes its
// sign only every 16 samples, which the reversals from sample to sample do not see. Taken every 16
// samples, the second reverses at every sample: the noise level covers it, and an oscillation of
// the square wave's swing, not twelve times above that level, is refused as made by the noise. The
// band follows the noise from sample to sample alone.
TEST(OscillationTuning, MeasuresNoiseCorrelatedOverManySamples) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({20.0F, 10.0F, 90.0F, false});
  inst.Start = true;
  const SquareWave wave{960, 12.0F, 12.0F};
  int n = 0;
  for (; n < 20000 && inst.TuningState != 1; ++n) {
    const REAL quick = n % 2 == 0 ? 0.1F : -0.1F;
    const REAL slow = (n / 16) % 2 == 0 ? 0.6F : -0.6F;
    inst.ActValue = 20.0F + wave.Deviation(n) + quick + slow;
    KorvanOscillationTuning(&inst);
  }
  EXPECT_EQ(inst.StatusCode, korvan::kErrOscillationFromNoise);
  EXPECT_FALSE(inst.TuningDone);
  // The smaller change of each reversal every 16 samples is 1.2, 0.842 standard deviations.
  EXPECT_NEAR(inst.NoiseLevel, 1.2F / 0.842F, 0.001F);
  EXPECT_LT(inst.Hysteresis, 12.0F / 7.0F);
}

struct NoiseRefusalRow {
  const char* name;
  NoisyWave wave;
};

class OscillationFromNoise : public testing::TestWithParam<NoiseRefusalRow> {};

// What noise makes is refused: an oscillation hardly above the widened band, or one whose cycles
// keep lasting differently. Out is 0 and the results are cleared, as for a sampling error.
TEST_P(OscillationFromNoise, IsRefused) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({20.0F, 10.0F, 90.0F, false});
  inst.Start = true;
  ASSERT_GT(RunNoisy(
                inst, GetParam().wave, [&] { return inst.TuningState == 1; }, 20000),
            0);
  EXPECT_EQ(inst.StatusCode, korvan::kErrOscillationFromNoise);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.TuningDone);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.Gain, 0.0F);
  EXPECT_EQ(inst.Quality, 0.0F);
}

INSTANTIATE_TEST_SUITE_P(
    Waves, OscillationFromNoise,
    testing::Values(NoiseRefusalRow{"SmallAgainstTheBand", {{120, 1.5F, 1.5F}, 0.25F}},
                    NoiseRefusalRow{"CyclesOfChangingLength", {{80, 12.0F, 12.0F}, 0.25F, 80}}),
    CaseName());

// ---- Outliers and other disturbances ----------------------------------------------------------

struct SpikeRow {
  const char* name;
  int at;       // the sample that is off; the wave's cycles end at samples 60, 180, 300 and 420
  REAL offset;  // added to that sample
};

class OscillationOutlier : public testing::TestWithParam<SpikeRow> {};

// A single sample far off the wave sets no extreme and ends no cycle, also where it would end the
// last one: the run gives, bit for bit, the clean run's results, in the same call.
TEST_P(OscillationOutlier, IsTakenOutOfTheRun) {
  CycleTime cycle(kCycleMicroseconds);
  const SpikeRow row = GetParam();
  const auto run = [](int spikeAt, REAL offset) {
    auto inst = Tuner({20.0F, 10.0F, 90.0F, false});
    inst.Start = true;
    int calls = 0;
    for (int n = 0; n < 2000 && !inst.TuningDone; ++n, ++calls) {
      inst.ActValue = 20.0F + SquareWave{}.Deviation(n) + (n == spikeAt ? offset : 0.0F);
      KorvanOscillationTuning(&inst);
    }
    return std::pair{inst, calls};
  };
  const auto [clean, cleanCalls] = run(-1, 0.0F);
  const auto [spiked, spikedCalls] = run(row.at, row.offset);
  ASSERT_TRUE(spiked.TuningDone);
  EXPECT_EQ(spiked.Outliers, 1U);
  EXPECT_EQ(spikedCalls, cleanCalls);
  EXPECT_EQ(spiked.CriticalPeriod, clean.CriticalPeriod);
  EXPECT_EQ(spiked.MeanAmplitude, clean.MeanAmplitude);
  EXPECT_EQ(spiked.CriticalGain, clean.CriticalGain);
  EXPECT_EQ(spiked.Quality, clean.Quality);
  EXPECT_EQ(spiked.MeanOut, clean.MeanOut);
}

INSTANTIATE_TEST_SUITE_P(Spikes, OscillationOutlier,
                         testing::Values(SpikeRow{"UpInTheLowerHalf", 90, 30.0F},
                                         SpikeRow{"DownEndingACycle", 270, -30.0F},
                                         SpikeRow{"DownEndingTheLastCycle", 390, -30.0F}),
                         CaseName());

struct BoundRow {
  const char* name;
  SquareWave second;  // the wave of the repeated run, or of the whole run when it never crosses
  bool repeat;        // a first run of quality 50 comes first
  int calls;          // the calls from the start of that wave in which the run ends
};

class OscillationTimeBound : public testing::TestWithParam<BoundRow> {};

// An oscillation that stops ends the run: in a repeated run after eight of the first run's longest
// cycles, before the first evaluation after 2^20 cycle times.
TEST_P(OscillationTimeBound, EndsARunWhoseOscillationStopped) {
  CycleTime cycle(kCycleMicroseconds);
  const BoundRow row = GetParam();
  auto inst = Tuner({0.0F, 0.0F, 100.0F, false});
  const auto wave = [&] {
    return row.repeat && inst.Attempt < 2 ? SquareWave{120, 9.0F, 3.0F} : row.second;
  };
  int n = 0;
  inst.Start = true;
  if (row.repeat) {
    ASSERT_GT(RunUntil(inst, wave, n, [&] { return inst.Attempt == 2; }), 0);
  }
  const int calls = RunUntil(
      inst, wave, n, [&] { return inst.TuningState == 1; }, 1 << 21);
  EXPECT_EQ(calls, row.calls);
  EXPECT_EQ(inst.StatusCode, korvan::kErrRunTimeBound);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.Gain, 0.0F);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OscillationTimeBound,
    // A wave that stays below the set point: the relay never sees the band crossed. The bound is
    // passed one cycle time after it is reached; the first run's clock starts in its second call.
    testing::Values(BoundRow{"InTheRepeatedRun", {120, -1.0F, 1.0F}, true, 8 * 120 + 1},
                    BoundRow{"BeforeTheFirstEvaluation", {120, -1.0F, 1.0F}, false, (1 << 20) + 2}),
    CaseName());

// Mains hum, slower than the process's oscillation in its amplitude but faster in its slope, and
// drifting against it, switches the relay back and forth at crossings of the band: cycles of the
// hum's length and swing among those of the oscillation. The band is widened past the hum, and the
// oscillation gives its results.
TEST(OscillationTuning, WidensTheBandPastAHumThatSwitchesTheRelay) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({0.0F, 0.0F, 100.0F, false});
  constexpr int kPeriod = 400;
  const auto triangle = [](int n) {
    const int at = n % kPeriod;
    const REAL rise = static_cast<REAL>(at) / (kPeriod / 4.0F);
    return 15.0F * (at < kPeriod / 4 ? rise : at < 3 * kPeriod / 4 ? 2.0F - rise : rise - 4.0F);
  };
  inst.Start = true;
  for (int n = 0; n < 40000 && inst.TuningState != 1; ++n) {
    const REAL hum = std::sin(2.0F * kPi * static_cast<REAL>(n) / 16.3F);
    inst.ActValue = triangle(n) + hum;
    KorvanOscillationTuning(&inst);
  }
  ASSERT_TRUE(inst.TuningDone) << std::hex << inst.StatusCode;
  EXPECT_TRUE(inst.BandForDisturbance);
  EXPECT_GT(inst.BandWidenings, 0);
  EXPECT_GE(inst.Hysteresis, 0.4F);  // at least twice the band the hum crossed
  EXPECT_GT(inst.NoiseLevel, 0.0F);
  EXPECT_NEAR(inst.CriticalPeriod, kPeriod * kCycle, 0.02F * kPeriod * kCycle);
  EXPECT_NEAR(inst.MeanAmplitude, 16.0F, 1.0F);
}

// ---- Ending a run early -----------------------------------------------------------------------

struct AbortRow {
  const char* name;
  USINT state;  // the state in which Start falls
};

class OscillationAbort : public testing::TestWithParam<AbortRow> {};

TEST_P(OscillationAbort, ClearsTheResultsUntilTheNextStart) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({0.0F, 5.0F, 100.0F, false});
  const auto wave = [] { return SquareWave{}; };
  int n = 0;
  inst.Start = true;
  ASSERT_GT(RunUntil(inst, wave, n, [&] { return inst.TuningState == GetParam().state; }), 0);
  inst.Start = false;
  RunUntil(inst, wave, n, [] { return true; });
  EXPECT_EQ(inst.StatusCode, korvan::kInfoTuningAborted);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_FALSE(inst.TuningActive);
  EXPECT_FALSE(inst.TuningDone);
  EXPECT_EQ(inst.TuningState, 1);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.Gain, 0.0F);
  EXPECT_EQ(inst.Quality, 0.0F);

  RunUntil(inst, wave, n, [] { return true; });
  EXPECT_EQ(inst.Out, 5.0F);  // MinOut while Start is FALSE
  EXPECT_EQ(inst.StatusCode, korvan::kInfoTuningAborted);
  inst.Start = true;
  RunUntil(inst, wave, n, [] { return true; });
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.TuningState, 2);
}

INSTANTIATE_TEST_SUITE_P(States, OscillationAbort,
                         testing::Values(AbortRow{"DuringOscillation", 2},
                                         AbortRow{"AtTheEvaluation", 3}),
                         CaseName());

// An update ends the run without results, and a Start still TRUE begins a new one at once.
TEST(OscillationTuning, UpdateDuringARunStartsItAgain) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({0.0F, 0.0F, 100.0F, false});
  const auto wave = [] { return SquareWave{}; };
  int n = 0;
  inst.Start = true;
  ASSERT_GT(RunUntil(inst, wave, n, [&] { return inst.CycleIndex == 2; }), 0);
  inst.SetValue = 1.0F;
  inst.Update = true;
  RunUntil(inst, wave, n, [] { return true; });
  EXPECT_TRUE(inst.UpdateDone);
  EXPECT_EQ(inst.SetValueUsed, 1.0F);
  EXPECT_EQ(inst.TuningState, 2);
  EXPECT_TRUE(inst.TuningActive);
  EXPECT_EQ(inst.CycleIndex, 0);
  EXPECT_EQ(inst.ElapsedTime, 0.0F);
  EXPECT_EQ(inst.Maxima[0], 1.0F);

  // Update held TRUE: no further take-over, the run goes on.
  RunUntil(
      inst, wave, n, [] { return false; }, 200);
  EXPECT_GT(inst.CycleIndex, 0);
}

// Extremes near the REAL range take the sums of the evaluation beyond it: the means are formed
// where they fit, and the quality and the critical point are numbers.
TEST(OscillationTuning, EvaluatesExtremesNearTheRealRange) {
  CycleTime cycle(kCycleMicroseconds);
  auto inst = Tuner({0.0F, 0.0F, 100.0F, false});
  const auto wave = [] { return SquareWave{120, 3.0E38F, 2.2E38F}; };
  int n = 0;
  inst.Start = true;
  ASSERT_GT(RunUntil(inst, wave, n, [&] { return inst.TuningState == 1 || inst.Attempt == 2; }), 0);
  EXPECT_FLOAT_EQ(inst.MeanMax, 3.0E38F);
  EXPECT_FLOAT_EQ(inst.MeanMin, -2.2E38F);
  EXPECT_FLOAT_EQ(inst.MeanCenter, 0.4E38F);
  EXPECT_FLOAT_EQ(inst.MeanAmplitude, 2.6E38F);
  EXPECT_FLOAT_EQ(inst.QualityFactor, 2.2F / 2.6F);
  EXPECT_TRUE(std::isfinite(inst.CriticalGain));
}

// Nothing a process or a parameter can hold makes the block fault: every call ends with a
// status of the library, and the results are numbers or zero.
TEST(OscillationTuning, SurvivesValuesThatAreNotNumbers) {
  CycleTime cycle(kCycleMicroseconds);
  constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
  constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
  for (const REAL bad : {kNaN, kInf, -kInf, 3.0E38F}) {
    for (int field = 0; field < 4; ++field) {
      auto inst = Tuner({0.0F, 0.0F, 100.0F, false});
      REAL* const target[] = {&inst.SetValue, &inst.MinOut, &inst.MaxOut, &inst.ActValue};
      inst.Start = true;
      for (int n = 0; n < 3000; ++n) {
        inst.ActValue = SquareWave{}.Deviation(n);
        *target[field] = bad;
        if (n == 1500) {
          inst.Update = true;
        }
        KorvanOscillationTuning(&inst);
      }
      const bool known = inst.StatusCode == 0 || inst.StatusCode == korvan::kErrOutputLimits ||
                         inst.StatusCode == korvan::kWarnOutputLimits ||
                         inst.StatusCode == korvan::kErrParameterNotFinite ||
                         inst.StatusCode == korvan::kWarnParameterNotFinite ||
                         inst.StatusCode == korvan::kErrOscillationTooFast ||
                         inst.StatusCode == korvan::kWarnInputNotFinite;
      EXPECT_TRUE(known) << "field " << field << " value " << bad << " code " << inst.StatusCode;
    }
  }
}

}  // namespace
