// Several consumers of one system reference record, in one thread so that every interleaving is
// the one written down: the helpers of korvan.h hold the record for one owner word at a time, and
// a consumer's release never ends another's hold.
#include <gtest/gtest.h>

#include <cstring>

#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;

constexpr UDINT kA = 7U;
constexpr UDINT kB = 0x80000001U;

struct PT1 {
  KorvanPT1Instance inst{};

  explicit PT1(REAL gain) {
    inst.Gain = gain;
    inst.TimeConstant = 0.5F;
    inst.Enable = true;
    KorvanPT1(&inst);
  }
  void Call() { KorvanPT1(&inst); }
  SystemReferenceRecordType* Record() { return KorvanRecordOf(&inst.SystemReference); }
};

// Field by field, bit for bit; the padding after Valid is nobody's.
bool SameRecord(const SystemReferenceRecordType& a, const SystemReferenceRecordType& b) {
  return a.StartTag == b.StartTag && a.Valid == b.Valid && a.Lock == b.Lock &&
         std::memcmp(a.Numerator, b.Numerator, sizeof a.Numerator) == 0 &&
         std::memcmp(a.Denominator, b.Denominator, sizeof a.Denominator) == 0 &&
         std::memcmp(&a.SampleTime, &b.SampleTime, sizeof a.SampleTime) == 0 &&
         a.EndTag == b.EndTag;
}

// A holds; B's hold is refused and B's release does nothing, so an Update waits for A alone and A's
// record stays as A read it. Then the other way round, across a disable.
TEST(RecordConsumers, OneConsumersReleaseLeavesTheOthersHold) {
  CycleTime cycle(10000);
  PT1 block(2.0F);
  SystemReferenceRecordType* record = block.Record();
  ASSERT_NE(record, nullptr);

  ASSERT_EQ(KorvanRecordHold(record, kA), KorvanRecordReady);
  SystemReferenceRecordType held;
  ASSERT_TRUE(KorvanRecordRead(record, &held));
  EXPECT_EQ(held.Lock, kA);

  EXPECT_EQ(KorvanRecordHold(record, kB), KorvanRecordHeldByOther);
  EXPECT_EQ(record->Lock, kA);
  EXPECT_EQ(KorvanRecordRelease(record, kB), 0);
  EXPECT_EQ(record->Lock, kA);

  block.inst.Gain = 3.0F;
  block.inst.Update = true;
  block.Call();
  EXPECT_EQ(block.inst.StatusCode, KorvanWarnRecordLocked);
  EXPECT_EQ(block.inst.GainUsed, 2.0F);
  EXPECT_EQ(KorvanRecordStateOf(record), KorvanRecordReady);
  SystemReferenceRecordType again;
  ASSERT_TRUE(KorvanRecordRead(record, &again));
  EXPECT_TRUE(SameRecord(again, held));

  EXPECT_EQ(KorvanRecordRelease(record, kA), 1);
  EXPECT_EQ(record->Lock, 0U);
  block.Call();  // the held-back take-over, and the rewrite
  EXPECT_EQ(block.inst.GainUsed, 3.0F);
  ASSERT_EQ(KorvanRecordHold(record, kB), KorvanRecordReady);
  ASSERT_TRUE(KorvanRecordRead(record, &held));
  EXPECT_EQ(held.Numerator[0], 3.0F);

  // B holds across a disable: A's release cannot let the block clear B's record.
  block.inst.Enable = false;
  EXPECT_EQ(KorvanRecordHold(record, kA), KorvanRecordHeldByOther);
  EXPECT_EQ(KorvanRecordRelease(record, kA), 0);
  block.Call();
  EXPECT_TRUE(block.inst.Busy);
  EXPECT_EQ(block.inst.StatusCode, KorvanWarnRecordLocked);
  EXPECT_EQ(block.Record(), record);
  ASSERT_TRUE(KorvanRecordRead(record, &again));
  EXPECT_TRUE(SameRecord(again, held));

  EXPECT_EQ(KorvanRecordRelease(record, kB), 1);
  block.Call();
  EXPECT_FALSE(block.inst.Busy);
  EXPECT_EQ(block.Record(), nullptr);
  EXPECT_EQ(KorvanRecordStateOf(record), KorvanRecordAbsent);
  // A consumer that still has the address finds the record cleared, holds it and lets it go.
  EXPECT_EQ(KorvanRecordHold(record, kA), KorvanRecordAbsent);
  EXPECT_EQ(KorvanRecordRelease(record, kA), 1);
  EXPECT_EQ(record->Lock, 0U);
}

// Owner words: 0 is the free Lock and holds nothing; a second hold by the holder is the same hold,
// ended by one release; a release that holds nothing changes nothing.
TEST(RecordConsumers, OwnerWords) {
  CycleTime cycle(10000);
  PT1 block(2.0F);
  SystemReferenceRecordType* record = block.Record();
  ASSERT_NE(record, nullptr);

  EXPECT_EQ(KorvanRecordHold(record, 0U), KorvanRecordOwnerInvalid);
  EXPECT_EQ(record->Lock, 0U);
  EXPECT_EQ(KorvanRecordRelease(record, 0U), 0);
  EXPECT_EQ(KorvanRecordRelease(record, kA), 0);
  EXPECT_EQ(record->Lock, 0U);

  EXPECT_EQ(KorvanRecordHold(record, 0xFFFFFFFFU), KorvanRecordReady);
  EXPECT_EQ(KorvanRecordHold(record, 0xFFFFFFFFU), KorvanRecordReady);
  EXPECT_EQ(KorvanRecordHold(record, 0U), KorvanRecordOwnerInvalid);
  EXPECT_EQ(KorvanRecordRelease(record, 0U), 0);
  EXPECT_EQ(record->Lock, 0xFFFFFFFFU);
  EXPECT_EQ(KorvanRecordRelease(record, 0xFFFFFFFFU), 1);
  EXPECT_EQ(record->Lock, 0U);
  EXPECT_EQ(KorvanRecordRelease(record, 0xFFFFFFFFU), 0);

  // A Lock that another module wrote by hand is another consumer's hold too.
  record->Lock = 1U;
  EXPECT_EQ(KorvanRecordHold(record, kA), KorvanRecordHeldByOther);
  EXPECT_EQ(KorvanRecordRelease(record, kA), 0);
  EXPECT_EQ(record->Lock, 1U);
}

}  // namespace
