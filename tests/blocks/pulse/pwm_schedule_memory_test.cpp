// The PWM schedule's channel tables in the host's memory account: requested once per enable,
// released with their lengths on the falling edge, never requested in the cyclic path.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame/status.hpp"
#include "host/korvan_host.hpp"
#include "korvan.h"
#include "tests/support/pwm_schedule.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::host::Memory;
using korvan::test::Below;
using korvan::test::CycleTime;
using korvan::test::Schedule;

constexpr UDINT kCycle = 10000;  // us

TEST(PWMScheduleMemory, DisablingReleasesEveryTableWithItsLength) {
  CycleTime cycle(kCycle);
  const auto before = Memory();
  {
    Schedule s(std::vector<REAL>(7, 40.0F));
    s.Call();
    const auto held = Memory();
    EXPECT_EQ(held.requests - before.requests, 4U);
    EXPECT_EQ(held.outstandingBlocks - before.outstandingBlocks, 4U);
    EXPECT_EQ(held.outstandingBytes - before.outstandingBytes, 7U * (1U + 16U + 4U + 4U));
    s.Disable();
    EXPECT_EQ(s.inst.PulseOutAddress, 0U);
    EXPECT_EQ(s.inst.DutyCycleOutAddress, 0U);
    const auto after = Memory();
    EXPECT_EQ(after.releases - held.releases, 4U);
    EXPECT_EQ(after.outstandingBlocks, before.outstandingBlocks);
    EXPECT_EQ(after.outstandingBytes, before.outstandingBytes);
    EXPECT_EQ(after.mismatchedReleases, before.mismatchedReleases);
  }
}

// How the platform fails a request: it refuses it, gives a block at an odd address, or reports
// success with address 0.
enum class Failure { kRefused, kMisaligned, kNull };

struct FailedRow {
  const char* name;
  int failures;
  Failure how;
};

class FailedRequests : public testing::TestWithParam<FailedRow> {};

// The first `failures` requests fail, or give a block the tables cannot be stored in, which goes
// back at once with its length (address 0 is no block, and nothing goes back); the tables
// obtained after them stay held while the block idles, and go back when Enable falls.
TEST_P(FailedRequests, ErrorThenIdleUntilEnableFalls) {
  const FailedRow row = GetParam();
  const bool misaligned = row.how == Failure::kMisaligned;
  CycleTime cycle(kCycle);
  const auto before = Memory();
  Schedule s({30.0F, 60.0F});
  const auto count = static_cast<std::size_t>(row.failures);
  switch (row.how) {
    case Failure::kRefused:
      korvan::host::FailNextMemoryRequests(count);
      break;
    case Failure::kMisaligned:
      korvan::host::MisalignNextMemoryRequests(count);
      break;
    case Failure::kNull:
      korvan::host::NullNextMemoryRequests(count);
      break;
  }
  s.Call();
  EXPECT_EQ(s.inst.StatusCode, korvan::kErrSetupFailed);
  EXPECT_TRUE(s.inst.Error);
  EXPECT_FALSE(s.inst.Active);
  EXPECT_EQ(Memory().outstandingBlocks - before.outstandingBlocks,
            static_cast<std::size_t>(4 - row.failures));
  EXPECT_EQ(Memory().releases - before.releases,
            static_cast<std::size_t>(misaligned ? row.failures : 0));
  EXPECT_EQ(Memory().mismatchedReleases, before.mismatchedReleases);

  s.inst.Update = true;  // no new attempt, no cyclic step, no new status
  s.inst.EnablePowerLimitation = true;
  for (int call = 0; call < 5; ++call) {
    s.Call();
  }
  EXPECT_EQ(Memory().requests - before.requests, 4U);
  EXPECT_EQ(s.inst.StatusCode, korvan::kErrSetupFailed);
  EXPECT_EQ(s.inst.PulseOutAddress, 0U);
  EXPECT_FALSE(s.inst.ParametersValid);

  s.Disable();
  EXPECT_EQ(Memory().outstandingBlocks, before.outstandingBlocks);
  EXPECT_EQ(Memory().mismatchedReleases, before.mismatchedReleases);
  s.inst.Enable = true;  // a new enable asks again and succeeds
  s.inst.Update = false;
  s.inst.EnablePowerLimitation = false;
  s.Call();
  EXPECT_TRUE(s.inst.Active);
  EXPECT_EQ(s.inst.StatusCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedRequests,
                         testing::Values(FailedRow{"Refused1", 1, Failure::kRefused},
                                         FailedRow{"Refused2", 2, Failure::kRefused},
                                         FailedRow{"Refused3", 3, Failure::kRefused},
                                         FailedRow{"Refused4", 4, Failure::kRefused},
                                         FailedRow{"Misaligned1", 1, Failure::kMisaligned},
                                         FailedRow{"Misaligned4", 4, Failure::kMisaligned},
                                         FailedRow{"AtAddressZero1", 1, Failure::kNull},
                                         FailedRow{"AtAddressZero4", 4, Failure::kNull}),
                         korvan::test::CaseName());

// Random enables, disables, channel counts, refused requests, updates and power edges over two
// instances: whenever both are disabled the account is back where it started.
TEST(PWMScheduleMemory, AnySequenceLeavesNothingOutstanding) {
  const auto before = Memory();
  std::mt19937 random(20240611U);
  std::vector<REAL> demands(501, 45.0F);
  std::vector<REAL> powers(501, 10.0F);
  KorvanPWMScheduleInstance schedules[2]{};
  for (KorvanPWMScheduleInstance& inst : schedules) {
    inst.Period = 0.05F;
    inst.DutyCycleAddress = reinterpret_cast<ADDRESS>(demands.data());
    inst.PowerAddress = reinterpret_cast<ADDRESS>(powers.data());
    inst.MaxPower = 100.0F;
  }
  const UINT counts[] = {0, 1, 3, 77, 500, 501};
  for (int step = 0; step < 3000; ++step) {
    KorvanPWMScheduleInstance& inst = schedules[Below(random, 2)];
    const unsigned pick = Below(random, 16);
    if (pick == 0) {
      inst.NumberOfChannels = counts[Below(random, std::size(counts))];
    } else if (pick == 1) {
      korvan::host::FailNextMemoryRequests(Below(random, 3));
    } else if (pick < 6) {
      inst.Enable = !inst.Enable;
    } else if (pick < 8) {
      inst.Update = !inst.Update;
    } else if (pick < 10) {
      inst.EnablePowerLimitation = !inst.EnablePowerLimitation;
    }
    CycleTime cycle(Below(random, 20) == 0 ? 0U : kCycle);
    KorvanPWMSchedule(&inst);
    if (!schedules[0].Enable && !schedules[1].Enable && !schedules[0].EnableOld &&
        !schedules[1].EnableOld) {
      ASSERT_EQ(Memory().outstandingBlocks, before.outstandingBlocks) << "step " << step;
    }
  }
  korvan::host::FailNextMemoryRequests(0);
  for (KorvanPWMScheduleInstance& inst : schedules) {
    inst.Enable = false;
    KorvanPWMSchedule(&inst);
  }
  const auto after = Memory();
  EXPECT_GT(after.requests - before.requests, 100U);
  EXPECT_GT(after.failedRequests - before.failedRequests, 10U);
  EXPECT_EQ(after.outstandingBlocks, before.outstandingBlocks);
  EXPECT_EQ(after.outstandingBytes, before.outstandingBytes);
  EXPECT_EQ(after.mismatchedReleases, before.mismatchedReleases);
}

// Period starts, updates, power edges and the missing demand array all run without memory.
TEST(PWMScheduleMemory, CyclicPathRequestsNothing) {
  CycleTime cycle(kCycle);
  Schedule s(std::vector<REAL>(500, 35.0F));
  s.inst.MaxPower = 1000.0F;
  s.Call();
  const korvan::test::AllocationCounter counter;
  for (int call = 0; call < 1000; ++call) {
    s.inst.Update = call % 97 == 0;
    s.inst.EnablePowerLimitation = (call / 13) % 2 == 0;
    s.inst.DutyCycleAddress = call % 101 == 50 ? 0 : reinterpret_cast<ADDRESS>(s.demands.data());
    s.Call();
  }
  EXPECT_TRUE(s.inst.Active);
  EXPECT_EQ(counter.HeapAllocations(), 0U);
  EXPECT_EQ(counter.MemoryRequests(), 0U);
}

}  // namespace
