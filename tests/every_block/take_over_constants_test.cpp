// Constants that a block computes at a take-over and keeps (the PID's derivative filter, the
// time delay's sample count) are those of the set and the cycle time in use: after a change of a
// parameter, of the cycle time or of Enable between two calls, the block computes exactly what
// a twin freshly enabled with the new values computes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "frame/status.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;

struct PidSet {
  REAL gain;
  REAL derivativeTime;
  REAL filterTime;
  UDINT cycleUs;
};

constexpr PidSet kFirst{1.5F, 0.3F, 0.05F, 10000};

template <class Inst>
void Configure(Inst& pid, const PidSet& set) {
  pid.Gain = set.gain;
  pid.IntegrationTime = 0.0F;  // no integral part: the outputs follow from the error history
  pid.DerivativeTime = set.derivativeTime;
  pid.FilterTime = set.filterTime;
  pid.MinOut = -1000.0F;
  pid.MaxOut = 1000.0F;
}

REAL Error(int k) { return (k % 7) < 3 ? 2.5F : -1.25F; }

enum class How { kUpdate, kRefusedUpdate, kEnableAgain };

struct PidChange {
  const char* name;
  PidSet twin;  // what the twin is enabled with
  How how;      // how the running block gets to it
  PidSet set;   // the set given to the running block
};

// Applied to the running block before the call that aligns it with the twin.
template <class Inst>
void Apply(Inst& p, const PidChange& c, void (*entry)(Inst*)) {
  switch (c.how) {
    case How::kUpdate:
      Configure(p, c.set);
      p.Update = 1;
      break;
    case How::kRefusedUpdate:  // a refused set leaves the parameters in use
      Configure(p, c.set);
      p.MinOut = p.MaxOut;
      p.Update = 1;
      break;
    case How::kEnableAgain:
      p.Enable = 0;
      entry(&p);
      Configure(p, c.set);
      p.Enable = 1;
      p.Manual = 1;
      entry(&p);
      break;
  }
}

// The block runs with the first set, a change is made, and one call in manual mode followed by
// one out of it (which clears the filter's state) aligns it with the twin's first call; from
// there both see the same errors and must give the same bits.
template <class Inst>
void ExpectRecomputed(const PidChange& c, void (*entry)(Inst*)) {
  Inst block{};
  Inst twin{};
  {
    CycleTime cycle(kFirst.cycleUs);
    Configure(block, kFirst);
    block.Enable = 1;
    for (int k = 0; k < 50; ++k) {
      block.ActValue = Error(k);
      entry(&block);
    }
    block.Manual = 1;
    block.ActValue = 0.0F;
    entry(&block);
    ASSERT_EQ(block.StatusCode, 0);
  }
  CycleTime cycle(c.twin.cycleUs);
  Apply(block, c, entry);
  block.Manual = 0;
  entry(&block);  // error 0, derivative state cleared on leaving manual mode
  block.Update = 0;
  EXPECT_EQ(block.CycleTime, static_cast<REAL>(c.twin.cycleUs) / 1e6F);
  Configure(twin, c.twin);
  twin.Enable = 1;
  entry(&twin);
  for (int k = 0; k < 200; ++k) {
    block.ActValue = twin.ActValue = Error(k);
    entry(&block);
    entry(&twin);
    ASSERT_EQ(block.Out, twin.Out) << "call " << k;
    ASSERT_EQ(block.DerivativePart, twin.DerivativePart) << "call " << k;
  }
  EXPECT_NE(twin.DerivativePart, 0.0F);
}

class PidFilterConstants : public testing::TestWithParam<PidChange> {};

TEST_P(PidFilterConstants, AreRecomputedAfterAChange) {
  ExpectRecomputed<KorvanPIDInstance>(GetParam(), KorvanPID);
}

// KorvanPID2DOF forms its constants at the take-over: a cycle time taken with a refused set must
// reach them too.
TEST_P(PidFilterConstants, AreRecomputedAfterAChangeInThe2DofPid) {
  ExpectRecomputed<KorvanPID2DOFInstance>(GetParam(), KorvanPID2DOF);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PidFilterConstants,
    testing::Values(
        PidChange{"FilterTime", {1.5F, 0.3F, 0.2F, 10000}, How::kUpdate, {1.5F, 0.3F, 0.2F, 10000}},
        PidChange{
            "DerivativeTime", {1.5F, 1.1F, 0.05F, 10000}, How::kUpdate, {1.5F, 1.1F, 0.05F, 10000}},
        PidChange{"Gain", {0.25F, 0.3F, 0.05F, 10000}, How::kUpdate, {0.25F, 0.3F, 0.05F, 10000}},
        PidChange{"CycleTime", {1.5F, 0.3F, 0.05F, 4000}, How::kUpdate, kFirst},
        // A refused set leaves the parameters in use, but the cycle time read for it is taken.
        PidChange{"CycleTimeWithARefusedSet",
                  {1.5F, 0.3F, 0.05F, 25000},
                  How::kRefusedUpdate,
                  {1.5F, 0.9F, 0.07F, 25000}},
        PidChange{"EnableWithNewValues",
                  {2.0F, 0.5F, 0.1F, 20000},
                  How::kEnableAgain,
                  {2.0F, 0.5F, 0.1F, 20000}}),
    korvan::test::CaseName{});

// A set is taken only if its derivative filter's constants are finite at every cycle time it can
// come to run at: a later parameter path may take the shortest, 1 us, with a refused set. Taken,
// it runs on there with finite constants and no skipped step.
struct FilterLimitCase {
  const char* name;
  REAL gain;
  REAL filterTime;
  bool taken;
  REAL derivativeTime = 1.0F;
};

constexpr FilterLimitCase kFilterLimits[] = {
    {"FilterTimeBeyondTheRealRangeInCycles", 1.5F, 3.4e37F, false},
    {"FilterTimeNearTheRealLimit", 1.5F, 1e38F, false},
    {"GainWhoseFilterGainIsNot", 1e38F, 0.1F, false},
    {"FilterTimeBeyondItOnlyAtOneMicrosecond", 1.5F, 1.05e34F, false},
    {"FilterTimeWithinItAtOneMicrosecond", 1.5F, 3e32F, true},
    // At 1 us the pole exp(-1e-16) is one LREAL step below 1, and 1 - a is 11 % above T / Tf:
    // Td near the REAL limit then leaves the range, and a gain of 0 makes the filter gain NaN.
    {"DerivativeTimeBeyondItThroughThePolesResolution", 0.0F, 1e10F, false, 3.4e38F},
};

template <class Inst>
void ExpectFilterLimits(void (*entry)(Inst*)) {
  for (const FilterLimitCase& c : kFilterLimits) {
    SCOPED_TRACE(c.name);
    Inst pid{};
    {
      CycleTime cycle(10000);
      Configure(pid, {c.gain, c.derivativeTime, c.filterTime, 10000});
      pid.Enable = 1;
      entry(&pid);
    }
    if (!c.taken) {
      EXPECT_EQ(pid.StatusCode, korvan::kErrParameterNotFinite);
      continue;
    }
    ASSERT_EQ(pid.StatusCode, 0);
    CycleTime fastest(1);
    Apply(pid, {"", {}, How::kRefusedUpdate, {c.gain, 2.0F, 1.0F, 1}}, entry);
    for (int k = 0; k < 20; ++k) {
      pid.ActValue = Error(k);
      entry(&pid);
      ASSERT_EQ(pid.StatusCode, korvan::kWarnPidOutputLimits) << "call " << k;
      ASSERT_TRUE(std::isfinite(pid.DerivativeGain));
    }
  }
}

TEST(PidFilterConstants, AreFiniteAtEveryCycleTimeOfATakenSet) {
  ExpectFilterLimits<KorvanPIDInstance>(KorvanPID);
  ExpectFilterLimits<KorvanPID2DOFInstance>(KorvanPID2DOF);
}

struct DelayChange {
  const char* name;
  REAL delayTime;
  UDINT cycleUs;
};

class DelaySampleCount : public testing::TestWithParam<DelayChange> {};

// Enable off and on with a new delay or cycle time: the line is set up anew and runs as a fresh
// one does, over several turns of its ring.
TEST_P(DelaySampleCount, IsRecomputedOnTheNextEnable) {
  const DelayChange& c = GetParam();
  KorvanTimeDelayInstance block{};
  KorvanTimeDelayInstance twin{};
  {
    CycleTime cycle(10000);
    block.DelayTime = 0.05F;
    block.Enable = 1;
    for (int k = 0; k < 30; ++k) {
      block.In = static_cast<REAL>(k);
      KorvanTimeDelay(&block);
    }
    ASSERT_EQ(block.DelayLine.SampleCount, 5U);
    block.Enable = 0;
    KorvanTimeDelay(&block);
  }
  CycleTime cycle(c.cycleUs);
  block.DelayTime = twin.DelayTime = c.delayTime;
  block.Enable = twin.Enable = 1;
  for (int k = 0; k < 100; ++k) {
    block.In = twin.In = static_cast<REAL>(-k);
    KorvanTimeDelay(&block);
    KorvanTimeDelay(&twin);
    ASSERT_EQ(block.Out, twin.Out) << "call " << k;
  }
  EXPECT_EQ(block.DelayLine.SampleCount, twin.DelayLine.SampleCount);
  EXPECT_EQ(block.DelayLine.RealisedDelay, twin.DelayLine.RealisedDelay);
  EXPECT_NE(block.DelayLine.SampleCount, 5U);
  block.Enable = twin.Enable = 0;
  KorvanTimeDelay(&block);
  KorvanTimeDelay(&twin);
}

INSTANTIATE_TEST_SUITE_P(Changes, DelaySampleCount,
                         testing::Values(DelayChange{"DelayTime", 0.13F, 10000},
                                         DelayChange{"CycleTime", 0.05F, 4000},
                                         DelayChange{"Both", 0.2F, 25000}),
                         korvan::test::CaseName{});

}  // namespace
