// The delay line: rounding of the delay to samples, the order of its refusals, the ring buffer
// and its memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "blocks/linear/delay_buffer.hpp"
#include "korvan.h"
#include "korvan_platform.h"
#include "tests/support/delay_support.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::kDelayCycleTimeNotPositive;
using korvan::kDelayDone;
using korvan::kDelayMemoryFailed;
using korvan::kDelayNegative;
using korvan::kDelayTooLong;
using korvan::TimeDelay;
using korvan::TimeDelayMemory;
using korvan::test::MemoryBalance;

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();

bool IsCleared(const TimeDelayData& line) {
  const TimeDelayData zero{};
  return std::memcmp(&line, &zero, sizeof line) == 0;
}

// A line that its owner clears at the end, as the time-delay block does on disable; every test
// ends with nothing outstanding and every release made with the length requested.
class DelayLine : public testing::Test {
 protected:
  void TearDown() override {
    korvan::host::FailNextMemoryRequests(0);
    if (line.Capacity != 0U) {
      MemoryRelease(line.Capacity * korvan::kDelaySampleBytes, line.Buffer);
    }
    line = TimeDelayData{};
    EXPECT_TRUE(balance.Settled());
  }

  MemoryBalance balance;
  TimeDelayData line{};
};

struct RoundingCase {
  const char* name;
  REAL cycleTime;
  REAL delayTime;
  DINT status;
  UDINT samples;
};

class DelayLineRounding : public DelayLine, public testing::WithParamInterface<RoundingCase> {};

// The first step on a cleared line: its status, the sample count, the output (the input for a
// zero delay, the initial value while the line fills, untouched on a refusal) and the memory.
TEST_P(DelayLineRounding, FirstStep) {
  const RoundingCase& c = GetParam();
  REAL out = -1.0F;
  EXPECT_EQ(TimeDelay(&line, c.cycleTime, c.delayTime, 7.0F, &out, 1.0F), c.status);
  EXPECT_EQ(line.SampleCount, c.samples);
  EXPECT_EQ(balance.Requests(), c.samples > 0U ? 1U : 0U);
  if (c.status != kDelayDone) {
    EXPECT_EQ(out, -1.0F);
    EXPECT_TRUE(IsCleared(line));  // a refusal touches nothing but SampleCount, here 0
  } else if (c.samples == 0U) {
    EXPECT_EQ(out, 1.0F);
    EXPECT_TRUE(IsCleared(line));
  } else {
    EXPECT_EQ(out, 7.0F);
    EXPECT_EQ(line.Capacity, c.samples);
    EXPECT_EQ(line.FillCount, 1U);
    EXPECT_EQ(line.RealisedDelay,
              static_cast<REAL>(static_cast<LREAL>(c.cycleTime) * static_cast<LREAL>(c.samples)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayLineRounding,
    testing::Values(
        RoundingCase{"ZeroPassesThrough", 0.01F, 0.0F, kDelayDone, 0},
        RoundingCase{"NegativeZeroPassesThrough", 0.01F, -0.0F, kDelayDone, 0},
        RoundingCase{"BelowHalfCycleIsTheZeroDelay", 0.01F, 0.004F, kDelayDone, 0},
        RoundingCase{"HalfCycleRoundsUp", 0.01F, 0.005F, kDelayDone, 1},
        RoundingCase{"OneAndAHalfRoundsUp", 0.01F, 0.015F, kDelayDone, 2},
        RoundingCase{"FiveCycles", 0.01F, 0.05F, kDelayDone, 5},
        RoundingCase{"QuotientOfTheRealsJustBelowAHalf", 0.002F, 0.003F, kDelayDone, 1},
        RoundingCase{"TenThousandCyclesAccepted", 0.01F, 100.0F, kDelayDone, 10000},
        RoundingCase{"AboveTenThousandCycles", 0.01F, 100.01F, kDelayTooLong, 0},
        RoundingCase{"CycleTimeZero", 0.0F, 0.05F, kDelayCycleTimeNotPositive, 0},
        RoundingCase{"CycleTimeNegative", -0.01F, 0.05F, kDelayCycleTimeNotPositive, 0},
        RoundingCase{"CycleTimeCheckedBeforeDelay", 0.0F, -1.0F, kDelayCycleTimeNotPositive, 0},
        RoundingCase{"DelayNegative", 0.01F, -1.0F, kDelayNegative, 0},
        RoundingCase{"DelayNegativeCheckedBeforeLength", 0.01F, -kInf, kDelayNegative, 0},
        RoundingCase{"SubnormalDelay", 0.01F, 1.0e-40F, kDelayDone, 0},
        RoundingCase{"NaNDelayIsTheZeroDelay", 0.01F, kNaN, kDelayDone, 0},
        RoundingCase{"InfiniteDelay", 0.01F, kInf, kDelayTooLong, 0},
        RoundingCase{"NaNCycleTime", kNaN, 0.05F, kDelayCycleTimeNotPositive, 0},
        RoundingCase{"InfiniteCycleTime", kInf, 0.05F, kDelayDone, 0},
        RoundingCase{"InfiniteDelayAtInfiniteCycleTime", kInf, kInf, kDelayTooLong, 0},
        RoundingCase{"HugeCycleTimeWhoseBoundOverflows", 1.0e35F, 3.0e38F, kDelayDone, 3000}),
    korvan::test::CaseName{});

TEST_F(DelayLine, ThreeSamplesFromSevenGiveSevenSevenSevenOneTwo) {
  std::vector<REAL> outputs;
  for (REAL in : {1.0F, 2.0F, 3.0F, 4.0F, 5.0F}) {
    REAL out = 0.0F;
    ASSERT_EQ(TimeDelay(&line, 0.01F, 0.03F, 7.0F, &out, in), kDelayDone);
    outputs.push_back(out);
  }
  EXPECT_EQ(outputs, (std::vector<REAL>{7.0F, 7.0F, 7.0F, 1.0F, 2.0F}));
}

class DelayLineLength : public DelayLine, public testing::WithParamInterface<REAL> {};

// Step k puts out the initial value for k < N and the input of step k - N after it, across
// several turns of the ring; only the first step asks for memory.
TEST_P(DelayLineLength, IsAPureDelayOfNSteps) {
  const REAL delay = GetParam();
  REAL out = 0.0F;
  ASSERT_EQ(TimeDelay(&line, 0.01F, delay, -3.0F, &out, 0.0F), kDelayDone);
  const UDINT n = line.SampleCount;
  const korvan::test::AllocationCounter allocations;
  for (UDINT k = 1; k < 3U * n + 2U; ++k) {
    ASSERT_EQ(TimeDelay(&line, 0.01F, delay, -3.0F, &out, static_cast<REAL>(k)), kDelayDone);
    ASSERT_EQ(out, k < n ? -3.0F : static_cast<REAL>(k - n)) << "step " << k;
    ASSERT_LT(line.WriteIndex, n);
  }
  EXPECT_EQ(line.FillCount, n);
  EXPECT_EQ(allocations.HeapAllocations(), 0U);
  EXPECT_EQ(allocations.MemoryRequests(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Lengths, DelayLineLength, testing::Values(0.01F, 0.03F, 100.0F));

TEST_F(DelayLine, RefusedRequestWritesNoOutputAndTheNextStepAsksAgain) {
  REAL out = -1.0F;
  korvan::host::FailNextMemoryRequests(1);
  EXPECT_EQ(TimeDelay(&line, 0.01F, 0.03F, 7.0F, &out, 1.0F), kDelayMemoryFailed);
  EXPECT_EQ(out, -1.0F);
  EXPECT_EQ(line.Capacity, 0U);
  EXPECT_EQ(line.Buffer, 0U);
  EXPECT_EQ(line.FillCount, 0U);

  EXPECT_EQ(TimeDelay(&line, 0.01F, 0.03F, 7.0F, &out, 2.0F), kDelayDone);
  EXPECT_EQ(out, 7.0F);
  EXPECT_EQ(balance.Requests(), 2U);
  EXPECT_EQ(line.Capacity, 3U);
  EXPECT_EQ(balance.OutstandingBytes(), 12);
}

// Growing replaces the buffer and releases the old one with its own length; a refused growth
// keeps the old buffer; a smaller count keeps the larger buffer.
TEST_F(DelayLine, BufferGrowsButNeverShrinks) {
  line.SampleCount = 3;
  ASSERT_EQ(TimeDelayMemory(&line), kDelayDone);
  const ADDRESS first = line.Buffer;
  EXPECT_NE(first, 0U);
  EXPECT_EQ(balance.OutstandingBytes(), 12);

  line.SampleCount = 5;
  ASSERT_EQ(TimeDelayMemory(&line), kDelayDone);
  EXPECT_EQ(line.Capacity, 5U);
  EXPECT_EQ(balance.Releases(), 1U);
  EXPECT_EQ(balance.MismatchedReleases(), 0U);
  EXPECT_EQ(balance.OutstandingBlocks(), 1);
  EXPECT_EQ(balance.OutstandingBytes(), 20);

  const ADDRESS second = line.Buffer;
  line.SampleCount = 8;
  korvan::host::FailNextMemoryRequests(1);
  EXPECT_EQ(TimeDelayMemory(&line), kDelayMemoryFailed);
  EXPECT_EQ(line.Buffer, second);
  EXPECT_EQ(line.Capacity, 5U);

  line.SampleCount = 2;
  EXPECT_EQ(TimeDelayMemory(&line), kDelayDone);
  EXPECT_EQ(line.Buffer, second);
  EXPECT_EQ(line.Capacity, 5U);
  EXPECT_EQ(balance.Requests(), 3U);
}

}  // namespace
