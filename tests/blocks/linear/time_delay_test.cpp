// The time-delay block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/delay_support.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;
using korvan::test::MemoryBalance;
using korvan::test::OutputsCleared;
using korvan::test::TimeDelay;

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();

TEST_F(TimeDelay, ThreeCyclesFromSevenGiveSevenSevenSevenOneTwo) {
  Enable(0.03F, 7.0F);
  EXPECT_EQ(Run({1.0F}), (std::vector<REAL>{7.0F}));  // the first step runs in the enable call
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(balance.Requests(), 1U);
  EXPECT_EQ(balance.OutstandingBytes(), 12);
  EXPECT_EQ(Run({2.0F, 3.0F, 4.0F, 5.0F}), (std::vector<REAL>{7.0F, 7.0F, 1.0F, 2.0F}));
  EXPECT_EQ(balance.Requests(), 1U);
}

TEST_F(TimeDelay, ZeroDelayPassesInThroughWithoutMemory) {
  Enable(0.0F, 7.0F);
  EXPECT_EQ(Run({1.0F, -2.5F, 1.0e30F}), (std::vector<REAL>{1.0F, -2.5F, 1.0e30F}));
  EXPECT_TRUE(inst.Active);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_EQ(balance.Requests(), 0U);
}

// A delay below half a cycle is no sample long: it runs as the zero delay, without memory.
TEST_F(TimeDelay, DelayBelowHalfACycleRunsAsTheZeroDelay) {
  Enable(0.004F, 7.0F);
  EXPECT_EQ(Run({1.0F, 2.0F, 3.0F}), (std::vector<REAL>{1.0F, 2.0F, 3.0F}));
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.Active);
  EXPECT_EQ(inst.DelayLine.SampleCount, 0U);
  EXPECT_EQ(balance.Requests(), 0U);
}

struct CheckCase {
  const char* name;
  REAL delayTime;
  DINT status;
  UDINT samples;  // of an accepted set
};

class TimeDelayCheck : public TimeDelay, public testing::WithParamInterface<CheckCase> {};

// A refused set is an error with no step and no memory, and stays so while Enable stays TRUE,
// whatever DelayTime becomes.
TEST_P(TimeDelayCheck, AtTheEnableEdge) {
  const CheckCase& c = GetParam();
  Enable(c.delayTime, 7.0F);
  inst.In = 1.0F;
  KorvanTimeDelay(&inst);
  EXPECT_EQ(inst.StatusCode, c.status);
  if (c.status != 0) {
    EXPECT_TRUE(inst.Error);
    EXPECT_FALSE(inst.Active);
    EXPECT_FALSE(inst.ParametersValid);
    EXPECT_EQ(inst.Out, 0.0F);
    inst.DelayTime = 0.03F;
    KorvanTimeDelay(&inst);
    EXPECT_EQ(inst.StatusCode, c.status);
    EXPECT_EQ(inst.Out, 0.0F);
    EXPECT_EQ(balance.Requests(), 0U);
  } else {
    EXPECT_TRUE(inst.Active);
    EXPECT_FALSE(inst.Error);
    EXPECT_EQ(inst.DelayLine.SampleCount, c.samples);
    EXPECT_EQ(inst.Out, c.samples == 0U ? 1.0F : 7.0F);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeDelayCheck,
    testing::Values(CheckCase{"Negative", -1.0F, korvan::kErrDelayTimeNegative, 0},
                    CheckCase{"MinusInfinity", -kInf, korvan::kErrDelayTimeNegative, 0},
                    CheckCase{"AboveTenThousandCycles", 100.01F, korvan::kErrDelayTimeTooLong, 0},
                    CheckCase{"Infinity", kInf, korvan::kErrDelayTimeTooLong, 0},
                    CheckCase{"TenThousandCycles", 100.0F, 0, 10000},
                    CheckCase{"HalfACycle", 0.005F, 0, 1},
                    CheckCase{"NaN", kNaN, korvan::kErrDelayTimeNegative, 0}),
    korvan::test::CaseName{});

// A sample that is not finite never enters the line: the last good one takes its place, and
// InitialValue before the first, so that the dead time stays two cycles long.
TEST_F(TimeDelay, NonFiniteInputsAreReplacedByTheLastGoodOneWithTheWarning) {
  Enable(0.02F, 7.0F);
  EXPECT_EQ(Run({kNaN, kInf}), (std::vector<REAL>{7.0F, 7.0F}));
  EXPECT_EQ(inst.StatusCode, korvan::kWarnInputNotFinite);
  EXPECT_TRUE(inst.Active);
  EXPECT_EQ(Run({1.0F, 2.0F, -kInf, 3.0F, 4.0F}),
            (std::vector<REAL>{7.0F, 7.0F, 1.0F, 2.0F, 2.0F}));
  EXPECT_EQ(inst.StatusCode, 0);
}

// The error stays shown once the line works, until disable; the next enable starts clean.
TEST_F(TimeDelay, RefusedFirstRequestIsRetriedAndTheErrorKeptUntilDisable) {
  Enable(0.03F, 7.0F);
  korvan::host::FailNextMemoryRequests(1);
  EXPECT_EQ(Run({1.0F}), (std::vector<REAL>{0.0F}));
  EXPECT_EQ(inst.StatusCode, korvan::kErrSetupFailed);
  EXPECT_TRUE(inst.Error);
  EXPECT_EQ(inst.DelayLine.Capacity, 0U);

  EXPECT_EQ(Run({2.0F, 3.0F, 4.0F, 5.0F}), (std::vector<REAL>{7.0F, 7.0F, 7.0F, 2.0F}));
  EXPECT_EQ(balance.Requests(), 2U);
  EXPECT_EQ(inst.StatusCode, korvan::kErrSetupFailed);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);

  inst.Enable = false;
  KorvanTimeDelay(&inst);
  EXPECT_TRUE(balance.Settled());
  inst.Enable = true;
  EXPECT_EQ(Run({6.0F}), (std::vector<REAL>{7.0F}));
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.Active);
}

// A block the samples cannot be stored in: one at an odd address (it goes back at once with its
// length), or address 0 from a platform that reports success without a block. The line reports
// its setup error, never writes through it, and a usable block in a later call makes it work.
TEST_F(TimeDelay, UnusableBlocksAreTreatedAsRefused) {
  for (void (*inject)(std::size_t) :
       {korvan::host::MisalignNextMemoryRequests, korvan::host::NullNextMemoryRequests}) {
    Enable(0.03F, 7.0F);
    inject(1);
    EXPECT_EQ(Run({1.0F}), (std::vector<REAL>{0.0F}));
    EXPECT_EQ(inst.StatusCode, korvan::kErrSetupFailed);
    EXPECT_EQ(inst.DelayLine.Capacity, 0U);
    EXPECT_EQ(inst.DelayLine.Buffer, 0U);
    EXPECT_EQ(balance.OutstandingBlocks(), 0);
    EXPECT_EQ(balance.MismatchedReleases(), 0U);

    EXPECT_EQ(Run({2.0F, 3.0F, 4.0F, 5.0F}), (std::vector<REAL>{7.0F, 7.0F, 7.0F, 2.0F}));
    EXPECT_EQ(inst.DelayLine.Capacity, 3U);
    EXPECT_NE(inst.DelayLine.Buffer, 0U);
    EXPECT_EQ(inst.DelayLine.Buffer % alignof(REAL), 0U);
    inst.Enable = false;
    KorvanTimeDelay(&inst);
  }
}

TEST_F(TimeDelay, SteadyCallsAllocateNothing) {
  Enable(100.0F, 0.0F);
  KorvanTimeDelay(&inst);
  const korvan::test::AllocationCounter allocations;
  for (int call = 0; call < 100; ++call) {
    KorvanTimeDelay(&inst);
  }
  EXPECT_EQ(allocations.HeapAllocations(), 0U);
  EXPECT_EQ(allocations.MemoryRequests(), 0U);
}

// Enable edges, disables, refused and accepted sets and refused requests in a fixed mixed order:
// after every disabled call the block holds nothing, and no release ever had a wrong length.
TEST_F(TimeDelay, AnySequenceOfEnableAndDisableLeavesNothingOutstanding) {
  const REAL delays[] = {0.03F, 0.0F, 100.0F, 0.004F, -1.0F, 0.05F, 100.01F, 0.01F};
  unsigned state = 12345U;  // a fixed linear congruential sequence: reproducible
  for (int call = 0; call < 400; ++call) {
    state = state * 1103515245U + 12345U;
    const unsigned pick = (state >> 16) % 16U;
    if (pick < 5U) {
      inst.Enable = false;
    } else {
      if (!inst.Enable) {
        inst.DelayTime = delays[pick % 8U];
      }
      if (pick == 15U) {
        korvan::host::FailNextMemoryRequests(1);
      }
      inst.Enable = true;
    }
    inst.In = static_cast<REAL>(call);
    KorvanTimeDelay(&inst);
    if (!inst.Enable) {
      ASSERT_TRUE(balance.Settled()) << "call " << call;
      ASSERT_TRUE(OutputsCleared(inst));
    }
    ASSERT_EQ(balance.MismatchedReleases(), 0U) << "call " << call;
    ASSERT_LE(balance.OutstandingBlocks(), 1) << "call " << call;
  }
  EXPECT_GT(balance.Releases(), 10U);
  EXPECT_GT(balance.FailedRequests(), 0U);
}

}  // namespace
