// Frame variant B, through the PID block: a consumer that holds the system reference record
// defers every take-over, the rewrite of the record and, on disable, the reset.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/operations.hpp"
#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/system_reference.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::kWarnRecordLocked;
using korvan::test::CycleTime;
using korvan::test::kHeld;

constexpr UDINT kCycleMicroseconds = 10000;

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

TEST(FrameB, ZeroCycleTimeRetriesTheEnableWithoutStatus) {
  KorvanPIDInstance inst = Controller(1.0F);
  {
    CycleTime zero(0);
    KorvanPID(&inst);
    KorvanPID(&inst);
  }
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_FALSE(inst.Active);
  EXPECT_FALSE(inst.Busy);
  EXPECT_FALSE(inst.EnableOld);
  EXPECT_EQ(inst.SystemReference, 0U);
  CycleTime cycle(kCycleMicroseconds);
  KorvanPID(&inst);
  EXPECT_TRUE(inst.Active);
  EXPECT_EQ(inst.Out, 1.0F);
  ExpectPublishedGain(inst, 1.0F);
}

}  // namespace
