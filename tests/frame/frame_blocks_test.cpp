// The frame variants through blocks that run them: variant A through the limiter; B through the
// PID block, where a consumer that holds the system reference record defers every take-over, the
// rewrite of the record and, on disable, the reset; C through the time delay; D through the PWM
// schedule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/operations.hpp"
#include "frame/status.hpp"
#include "korvan.h"
#include "korvan_records.h"
#include "tests/support/delay_support.hpp"
#include "tests/support/limiter.hpp"
#include "tests/support/pwm_schedule.hpp"
#include "tests/support/system_reference.hpp"
#include "tests/support/test_support.hpp"
#include "tests/support/valid_record.hpp"

namespace {

using korvan::kWarnRecordLocked;
using korvan::test::CycleTime;
using korvan::test::InternalsCleared;
using korvan::test::kHeld;
using korvan::test::Limiter;
using korvan::test::OutputsCleared;
using korvan::test::Schedule;
using Patterns = std::vector<std::string>;

constexpr UDINT kCycleMicroseconds = 10000;

// ---- Frame variant B ------------------------------------------------------------------------

// A proportional controller with error 1: Out and the published Numerator[0] show the gain in use.
KorvanPIDInstance Controller(REAL gain) {
  KorvanPIDInstance inst;
  std::memset(&inst, 0, sizeof inst);
  inst.Gain = gain;
  inst.MinOut = -100.0F;
  inst.MaxOut = 100.0F;
  inst.SetValue = 1.0F;
  inst.Enable = true;
  return inst;
}

// The record as a consumer finds it through the block's output.
SystemReferenceRecordType& Record(KorvanPIDInstance& inst) {
  SystemReferenceRecordType* record = korvan::test::PublishedRecord(inst.SystemReference);
  EXPECT_EQ(record, &inst.SystemReferenceRecord);
  return *record;
}

void ExpectPublishedGain(KorvanPIDInstance& inst, REAL gain) {
  const SystemReferenceRecordType& record = Record(inst);
  EXPECT_TRUE(korvan::test::Complete(record));
  EXPECT_EQ(record.Numerator[0], gain);
}

void ExpectRunningLocked(const KorvanPIDInstance& inst, REAL gain) {
  EXPECT_EQ(inst.StatusCode, kWarnRecordLocked);
  EXPECT_TRUE(inst.Active);
  EXPECT_TRUE(inst.Busy);
  EXPECT_FALSE(inst.Error);
  EXPECT_FALSE(inst.UpdateDone);
  EXPECT_EQ(inst.Out, gain);  // the set in use goes on
}

TEST(FrameB, UpdateWhileLockedIsTakenInTheCallAfterTheLockFalls) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Controller(1.0F);
  KorvanPID(&inst);
  ExpectPublishedGain(inst, 1.0F);

  Record(inst).Lock = kHeld;
  inst.Gain = 2.0F;
  inst.Update = true;
  for (int call = 0; call < 3; ++call) {
    KorvanPID(&inst);
    ExpectRunningLocked(inst, 1.0F);
    ExpectPublishedGain(inst, 1.0F);
    EXPECT_EQ(inst.LockOld, kHeld);
  }

  Record(inst).Lock = 0;
  KorvanPID(&inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.UpdateDone);
  EXPECT_EQ(inst.Out, 2.0F);
  ExpectPublishedGain(inst, 2.0F);  // rewritten in the same call
  EXPECT_EQ(inst.LockOld, 0U);

  inst.Gain = 3.0F;  // Update still TRUE and acknowledged: no further take-over
  KorvanPID(&inst);
  EXPECT_EQ(inst.Out, 2.0F);
  inst.Update = false;
  KorvanPID(&inst);
  EXPECT_FALSE(inst.UpdateDone);
}

// Only an Update still held when the lock falls is taken up; a lock that falls on its own does
// not re-run the parameter path of an enable that was checked with the record free.
TEST(FrameB, UpdateThatFallsWhileLockedIsNotTakenUp) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Controller(1.0F);
  KorvanPID(&inst);
  Record(inst).Lock = kHeld;
  inst.Gain = 2.0F;
  inst.Update = true;
  KorvanPID(&inst);
  inst.Update = false;
  KorvanPID(&inst);
  Record(inst).Lock = 0;
  KorvanPID(&inst);
  KorvanPID(&inst);
  EXPECT_EQ(inst.ParametersUsed.Gain, 1.0F);
  EXPECT_EQ(inst.Out, 1.0F);
  EXPECT_EQ(inst.StatusCode, kWarnRecordLocked);  // nothing has replaced it
  ExpectPublishedGain(inst, 1.0F);
}

// The block's own checks come first: a refused set shows its own code, also while locked.
TEST(FrameB, OwnChecksComeBeforeTheLock) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Controller(1.0F);
  KorvanPID(&inst);
  Record(inst).Lock = kHeld;
  inst.Gain = -1.0F;
  inst.Update = true;
  KorvanPID(&inst);
  EXPECT_EQ(inst.StatusCode, korvan::kWarnPidGainNegative);
  Record(inst).Lock = 0;
  KorvanPID(&inst);  // the held-back update is checked again
  EXPECT_EQ(inst.StatusCode, korvan::kWarnPidGainNegative);
  EXPECT_EQ(inst.Out, 1.0F);
}

TEST(FrameB, DisableWhileLockedKeepsTheRecordUntilTheLockFalls) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Controller(1.0F);
  inst.IntegrationTime = 0.5F;
  KorvanPID(&inst);
  KorvanPID(&inst);
  const ADDRESS published = inst.SystemReference;
  const REAL integral = inst.IntegrationPart;
  ASSERT_NE(integral, 0.0F);

  Record(inst).Lock = kHeld;
  inst.Enable = false;
  for (int call = 0; call < 3; ++call) {
    KorvanPID(&inst);
    EXPECT_TRUE(inst.Busy);
    EXPECT_FALSE(inst.Active);
    EXPECT_FALSE(inst.Error);
    EXPECT_EQ(inst.StatusCode, kWarnRecordLocked);
    EXPECT_EQ(inst.Out, 0.0F);
    EXPECT_EQ(inst.SystemReference, published);
    ExpectPublishedGain(inst, 1.0F);
    EXPECT_TRUE(inst.ParametersValid);
    EXPECT_EQ(inst.IntegrationPart, integral);
  }

  inst.SystemReferenceRecord.Lock = 0;
  KorvanPID(&inst);
  EXPECT_TRUE(korvan::test::ResetExceptLock(inst));
  EXPECT_EQ(inst.SystemReferenceRecord.Lock, 0U);
}

// The reset clears the record around the consumer's word, whatever that holds.
TEST(FrameB, ResetOfTheInternalsNeverWritesTheLock) {
  KorvanPIDInstance inst;
  std::memset(&inst, 0xA5, sizeof inst);
  inst.SystemReferenceRecord.Lock = kHeld;
  korvan::ClearInternals(&inst);
  EXPECT_EQ(inst.SystemReferenceRecord.Lock, kHeld);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&inst);
  const std::size_t lock = offsetof(KorvanPIDInstance, SystemReferenceRecord) +
                           offsetof(SystemReferenceRecordType, Lock);
  for (std::size_t n = offsetof(KorvanPIDInstance, CycleTime);
       n < offsetof(KorvanPIDInstance, Enable); ++n) {
    if (n < lock || n >= lock + sizeof(UDINT)) {
      ASSERT_EQ(bytes[n], 0) << "byte " << n;
    }
  }
  EXPECT_EQ(inst.StatusCode, static_cast<DINT>(0xA5A5A5A5U));  // outputs are not internals
  EXPECT_EQ(inst.Enable, 0xA5);
}

TEST(FrameB, EnableWhileLockedRunsTheSetLeftUntilTheLockFalls) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Controller(1.0F);
  KorvanPID(&inst);
  Record(inst).Lock = kHeld;
  inst.Enable = false;
  KorvanPID(&inst);
  ASSERT_TRUE(inst.Busy);

  inst.Gain = 3.0F;
  inst.Enable = true;
  for (int call = 0; call < 2; ++call) {
    KorvanPID(&inst);
    ExpectRunningLocked(inst, 1.0F);
    ExpectPublishedGain(inst, 1.0F);
    EXPECT_FALSE(inst.DisabledWhileLocked);
  }

  Record(inst).Lock = 0;
  KorvanPID(&inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.Out, 3.0F);
  ExpectPublishedGain(inst, 3.0F);
  EXPECT_TRUE(inst.CheckedWhileUnlocked);
}

// Without a set left, nothing runs while locked, so LockOld never sees the lock and its fall
// does not re-run the parameter path; an Update edge brings the set in.
TEST(FrameB, EnableWhileLockedWithoutAValidSetWaitsForAnUpdate) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Controller(1.0F);
  inst.SystemReferenceRecord.Lock = kHeld;
  KorvanPID(&inst);
  EXPECT_EQ(inst.StatusCode, kWarnRecordLocked);
  EXPECT_TRUE(inst.Active);
  EXPECT_TRUE(inst.Busy);
  EXPECT_FALSE(inst.ParametersValid);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.SystemReference, 0U);

  inst.SystemReferenceRecord.Lock = 0;
  KorvanPID(&inst);
  EXPECT_FALSE(inst.ParametersValid);
  inst.Update = true;
  KorvanPID(&inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.Out, 1.0F);
  ExpectPublishedGain(inst, 1.0F);
}

// A write still pending when a consumer takes the lock waits for the lock to fall.
TEST(FrameB, PendingRewriteWaitsForTheLock) {
  CycleTime cycle(kCycleMicroseconds);
  KorvanPIDInstance inst = Controller(1.0F);
  KorvanPID(&inst);
  Record(inst).Lock = kHeld;
  inst.ParametersUsed.Gain = 5.0F;  // as a take-over that a consumer overtook in another task
  inst.RecordWritePending = true;
  KorvanPID(&inst);
  ExpectPublishedGain(inst, 1.0F);
  EXPECT_TRUE(inst.RecordWritePending);
  Record(inst).Lock = 0;
  KorvanPID(&inst);
  ExpectPublishedGain(inst, 5.0F);
  EXPECT_FALSE(inst.RecordWritePending);
}

TEST(FrameB, ZeroCycleTimeRetriesTheEnableAndSaysSo) {
  KorvanPIDInstance inst = Controller(1.0F);
  {
    CycleTime zero(0);
    KorvanPID(&inst);
    KorvanPID(&inst);
  }
  EXPECT_EQ(inst.StatusCode, KorvanErrNoCycleTime);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);
  EXPECT_FALSE(inst.Busy);
  EXPECT_FALSE(inst.EnableOld);
  EXPECT_EQ(inst.SystemReference, 0U);
  CycleTime cycle(kCycleMicroseconds);
  KorvanPID(&inst);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.Out, 1.0F);
  ExpectPublishedGain(inst, 1.0F);
}

// ---- Every block without a cycle time -------------------------------------------------------

// A block called before its task has a cycle time shows why it does no work, and starts with the
// first call that has one; the PWM schedule, which does not retry its enable stage, with the
// next enable.
template <class Traits>
void ExpectNoCycleTimeShownThenStart(void (*entry)(typename Traits::Instance*), char variant) {
  typename Traits::Instance inst{};
  auto* record = reinterpret_cast<unsigned char*>(&inst);
  korvan::test::WriteValidInputs<Traits>(record);
  const korvan::test::ApplicationArrays<Traits> arrays(record);
  arrays.Attach(record);
  {
    CycleTime zero(0);
    entry(&inst);
    entry(&inst);
  }
  EXPECT_EQ(inst.StatusCode, KorvanErrNoCycleTime);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);
  CycleTime cycle(10000);
  if (variant == 'D') {
    inst.Enable = false;
    entry(&inst);
    inst.Enable = true;
  }
  entry(&inst);
  EXPECT_NE(inst.StatusCode, KorvanErrNoCycleTime);
  EXPECT_FALSE(inst.Error);
  EXPECT_TRUE(inst.Active);
  inst.Enable = false;
  entry(&inst);
}

TEST(Frame, EveryBlockShowsThatItHasNoCycleTime){
#define KORVAN_TEST_NO_CYCLE_TIME(block, variant, file)                                 \
  {                                                                                     \
    SCOPED_TRACE(#block);                                                               \
    ExpectNoCycleTimeShownThenStart<korvan::fuzz::block>(Korvan##block, (#variant)[0]); \
  }
    KORVAN_BLOCKS(KORVAN_TEST_NO_CYCLE_TIME)
#undef KORVAN_TEST_NO_CYCLE_TIME
}

// ---- Frame variant A ------------------------------------------------------------------------

TEST(FrameA, FirstEnabledCallTakesParametersAndRunsTheStep) {
  CycleTime cycle(10000);
  KorvanLimiterInstance inst = Limiter({});
  inst.In = 3.0F;
  KorvanLimiter(&inst);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_FALSE(inst.UpdateDone);  // taken on the enable edge with Update FALSE
  EXPECT_EQ(inst.Out, 3.0F);
  EXPECT_EQ(inst.CycleTime, 0.01F);
}

TEST(FrameA, CycleTimeZeroIsRetriedAndSaysSo) {
  KorvanLimiterInstance inst = Limiter({0.0F, 10.0F, 0.0F, 0.0F});
  inst.In = 3.0F;
  {
    CycleTime cycle(0);
    KorvanLimiter(&inst);
    KorvanLimiter(&inst);
  }
  EXPECT_FALSE(inst.Active);
  EXPECT_TRUE(inst.Error);
  EXPECT_EQ(inst.StatusCode, KorvanErrNoCycleTime);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_FALSE(inst.EnableOld);  // the edge is seen again
  CycleTime cycle(10000);
  KorvanLimiter(&inst);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(inst.Out, 3.0F);
}

// The cyclic step keeps the cycle time of the parameter set in use when an Update edge meets a
// platform reading of 0 and goes away before the platform reports a positive value again.
TEST(FrameA, ZeroCycleTimeOnAnUpdateEdgeKeepsTheCycleTimeInUse) {
  CycleTime cycle(100000);
  KorvanLimiterInstance inst = Limiter({0.0F, 0.0F, 10.0F, 0.0F});
  inst.In = 100.0F;
  KorvanLimiter(&inst);
  EXPECT_FLOAT_EQ(inst.Out, 1.0F);
  {
    CycleTime zero(0);
    inst.Update = true;
    KorvanLimiter(&inst);  // early return: no step
    EXPECT_FLOAT_EQ(inst.Out, 1.0F);
    EXPECT_EQ(inst.StatusCode, KorvanWarnNoCycleTime);
    inst.Update = false;
    KorvanLimiter(&inst);  // no edge any more: the step runs with the cycle time in use
  }
  EXPECT_EQ(inst.CycleTime, 0.1F);
  EXPECT_FLOAT_EQ(inst.Out, 2.0F);
  EXPECT_TRUE(inst.Active);  // the update that was not taken stays shown, as a refused one does
  EXPECT_EQ(inst.StatusCode, KorvanWarnNoCycleTime);
}

TEST(FrameA, RefusedAtEnableIsAnErrorAndLaterAWarning) {
  CycleTime cycle(10000);
  KorvanLimiterInstance inst = Limiter({5.0F, 5.0F, 0.0F, 0.0F});
  inst.In = 7.0F;
  KorvanLimiter(&inst);
  EXPECT_EQ(inst.StatusCode, korvan::kErrOutputLimits);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);
  EXPECT_EQ(inst.Out, 0.0F);  // no cyclic step

  inst.MinOut = 0.0F;  // corrected and taken with an Update edge
  inst.Update = true;
  KorvanLimiter(&inst);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.UpdateDone);
  EXPECT_EQ(inst.Out, 5.0F);

  inst.Update = false;
  KorvanLimiter(&inst);
  EXPECT_FALSE(inst.UpdateDone);

  inst.MaxOut = -1.0F;  // refused while a valid set runs: warning, old band in use
  inst.Update = true;
  KorvanLimiter(&inst);
  EXPECT_EQ(inst.StatusCode, korvan::kWarnOutputLimits);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_FALSE(inst.UpdateDone);
  EXPECT_EQ(inst.Out, 5.0F);
}

TEST(FrameA, UpdateHeldTrueTakesOverOncePerRisingEdge) {
  CycleTime cycle(10000);
  KorvanLimiterInstance inst = Limiter({0.0F, 10.0F, 0.0F, 0.0F});
  inst.In = 20.0F;
  KorvanLimiter(&inst);
  inst.Update = true;
  KorvanLimiter(&inst);
  EXPECT_TRUE(inst.UpdateDone);
  inst.MaxOut = 5.0F;  // changed while Update stays TRUE: not taken
  KorvanLimiter(&inst);
  EXPECT_TRUE(inst.UpdateDone);
  EXPECT_EQ(inst.Out, 10.0F);
  inst.Update = false;
  KorvanLimiter(&inst);
  EXPECT_FALSE(inst.UpdateDone);
  inst.Update = true;
  KorvanLimiter(&inst);
  EXPECT_EQ(inst.Out, 5.0F);
}

TEST(FrameA, DisableClearsStateOnceAndOutputsInEveryCall) {
  CycleTime cycle(10000);
  KorvanLimiterInstance inst = Limiter({0.0F, 10.0F, 1.0F, 1.0F});
  inst.In = 20.0F;
  KorvanLimiter(&inst);
  ASSERT_TRUE(inst.ParametersValid);

  inst.Enable = false;
  KorvanLimiter(&inst);
  EXPECT_FALSE(inst.ParametersValid);
  EXPECT_EQ(inst.OutOld, 0.0F);
  EXPECT_EQ(inst.MaxOutUsed, 0.0F);
  EXPECT_FALSE(inst.EnableOld);
  EXPECT_FALSE(inst.Active);
  EXPECT_EQ(inst.Out, 0.0F);

  inst.OutOld = 3.0F;  // not cleared again: the reset of the internals happens once
  inst.Out = 9.0F;
  inst.StatusCode = 1;
  inst.Error = true;
  KorvanLimiter(&inst);
  EXPECT_EQ(inst.OutOld, 3.0F);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_FALSE(inst.Error);
}

// ---- Frame variant C ------------------------------------------------------------------------

using FrameC = korvan::test::TimeDelay;

TEST_F(FrameC, CycleTimeZeroIsRetriedAndSaysSo) {
  Enable(-1.0F, 7.0F);  // a set that would be refused
  {
    CycleTime zero(0);
    Run({1.0F, 2.0F});
  }
  EXPECT_EQ(inst.StatusCode, KorvanErrNoCycleTime);
  EXPECT_TRUE(inst.Error);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_TRUE(InternalsCleared(inst));  // EnableOld FALSE: the edge is seen again
  inst.DelayTime = 0.01F;
  EXPECT_EQ(Run({3.0F, 4.0F}), (std::vector<REAL>{7.0F, 3.0F}));
  EXPECT_TRUE(inst.Active);
  EXPECT_EQ(inst.CycleTime, 0.01F);
}

// Parameters and cycle time are those of the enable edge until Enable falls and rises again,
// which starts a fresh fill with the new values.
TEST_F(FrameC, ParameterChangeNeedsANewEnable) {
  Enable(0.02F, 7.0F);
  EXPECT_EQ(Run({1.0F, 2.0F}), (std::vector<REAL>{7.0F, 7.0F}));
  inst.DelayTime = 0.01F;
  inst.InitialValue = 9.0F;
  {
    CycleTime slower(20000);
    EXPECT_EQ(Run({3.0F, 4.0F}), (std::vector<REAL>{1.0F, 2.0F}));
  }
  EXPECT_EQ(inst.DelayTimeUsed, 0.02F);
  EXPECT_EQ(inst.CycleTime, 0.01F);

  inst.Enable = false;
  KorvanTimeDelay(&inst);
  EXPECT_TRUE(balance.Settled());
  inst.Enable = true;
  EXPECT_EQ(Run({5.0F, 6.0F}), (std::vector<REAL>{9.0F, 5.0F}));
  EXPECT_EQ(inst.DelayLine.SampleCount, 1U);
}

// The first disabled call releases the buffer and clears the internals; every disabled call
// clears the outputs, and later ones leave the internals alone.
TEST_F(FrameC, DisableClearsInternalsOnceAndOutputsInEveryCall) {
  Enable(0.03F, 7.0F);
  Run({1.0F, 2.0F});
  inst.Enable = false;
  KorvanTimeDelay(&inst);
  EXPECT_TRUE(OutputsCleared(inst));
  EXPECT_TRUE(InternalsCleared(inst));
  EXPECT_EQ(balance.Releases(), 1U);
  EXPECT_TRUE(balance.Settled());

  inst.Out = 5.0F;
  inst.StatusCode = korvan::kErrSetupFailed;
  inst.Active = true;
  inst.Error = true;
  inst.DelayTimeUsed = 1.0F;  // marks the internals: a second clearing would show
  KorvanTimeDelay(&inst);
  EXPECT_TRUE(OutputsCleared(inst));
  EXPECT_EQ(inst.DelayTimeUsed, 1.0F);
  EXPECT_EQ(balance.Releases(), 1U);
  inst.DelayTimeUsed = 0.0F;
}

// ---- Frame variant D --------------------------------------------------------------------------

TEST(FrameD, FirstCallTakesBothStagesAndStartsThePeriod) {
  CycleTime cycle(kCycleMicroseconds);
  Schedule s({30.0F});
  s.Call();
  EXPECT_TRUE(s.inst.Active);
  EXPECT_FALSE(s.inst.Error);
  EXPECT_EQ(s.inst.StatusCode, 0);
  EXPECT_FALSE(s.inst.UpdateDone);  // taken on the enable edge with Update FALSE
  EXPECT_EQ(s.inst.CycleTime, 0.01F);
  ASSERT_NE(s.inst.PulseOutAddress, 0U);
  EXPECT_NE(s.inst.DutyCycleOutAddress, 0U);
  EXPECT_TRUE(s.Output(0));
  EXPECT_EQ(s.Duty(0), 30.0F);
  EXPECT_EQ(s.Run(9), Patterns{"HHLLLLLLL"});
}

// Unlike the other variants, a cycle time of 0 at the enable edge is not retried: the block
// idles, with the error and without memory, until Enable falls and rises again.
TEST(FrameD, CycleTimeZeroAtEnableIdlesUntilEnableFalls) {
  const auto before = korvan::host::Memory();
  Schedule s({30.0F});
  {
    CycleTime zero(0);
    s.Call();
  }
  CycleTime cycle(kCycleMicroseconds);
  s.inst.Update = true;
  s.Call();
  s.Call();
  EXPECT_FALSE(s.inst.Active);
  EXPECT_TRUE(s.inst.Error);
  EXPECT_EQ(s.inst.StatusCode, KorvanErrNoCycleTime);
  EXPECT_EQ(s.inst.CycleTime, 0.0F);
  EXPECT_EQ(s.inst.PulseOutAddress, 0U);
  EXPECT_EQ(korvan::host::Memory().requests, before.requests);
  s.Disable();
  EXPECT_EQ(s.inst.StatusCode, 0);
  s.inst.Enable = true;
  s.Call();
  EXPECT_TRUE(s.inst.Active);
  EXPECT_TRUE(s.Output(0));
}

TEST(FrameD, UpdateDoneAcknowledgesUntilUpdateFalls) {
  CycleTime cycle(kCycleMicroseconds);
  Schedule s({30.0F});
  s.Call();
  s.inst.Update = true;
  s.Call();
  EXPECT_TRUE(s.inst.UpdateDone);
  s.Call();
  EXPECT_TRUE(s.inst.UpdateDone);
  s.inst.Update = false;
  s.Call();
  EXPECT_FALSE(s.inst.UpdateDone);
}

// Only the first disabled call resets; the later ones leave the record as it is.
TEST(FrameD, FallingEdgeResetsOnce) {
  CycleTime cycle(kCycleMicroseconds);
  Schedule s({30.0F});
  s.Call();
  s.Disable();
  EXPECT_FALSE(s.inst.Active);
  EXPECT_FALSE(s.inst.ParametersValid);
  EXPECT_FALSE(s.inst.EnableParametersValid);
  EXPECT_EQ(s.inst.PulseOutAddress, 0U);
  EXPECT_EQ(s.inst.DutyCycleOutAddress, 0U);
  EXPECT_EQ(s.inst.Channels.OutputTable, 0U);
  s.inst.StatusCode = 7;
  s.inst.PeriodTicks = 5.0F;
  s.Call();
  EXPECT_EQ(s.inst.StatusCode, 7);
  EXPECT_EQ(s.inst.PeriodTicks, 5.0F);
}

}  // namespace
