// The balance of the platform's memory service across a test, for the delay line and the
// time-delay block, and the fixture of the time-delay block's tests. Counts are compared with those
// at construction, so that whatever other tests in the same program hold does not show.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "host/korvan_host.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace korvan::test {

class MemoryBalance {
 public:
  MemoryBalance() : start_(korvan::host::Memory()) {}

  std::size_t Requests() const { return korvan::host::Memory().requests - start_.requests; }
  std::size_t FailedRequests() const {
    return korvan::host::Memory().failedRequests - start_.failedRequests;
  }
  std::size_t Releases() const { return korvan::host::Memory().releases - start_.releases; }
  std::size_t MismatchedReleases() const {
    return korvan::host::Memory().mismatchedReleases - start_.mismatchedReleases;
  }
  // Blocks requested since construction and not released; negative if older ones were released.
  long OutstandingBlocks() const {
    return static_cast<long>(korvan::host::Memory().outstandingBlocks) -
           static_cast<long>(start_.outstandingBlocks);
  }
  long OutstandingBytes() const {
    return static_cast<long>(korvan::host::Memory().outstandingBytes) -
           static_cast<long>(start_.outstandingBytes);
  }
  // Everything requested since construction was released, each with its own length.
  bool Settled() const { return OutstandingBlocks() == 0 && MismatchedReleases() == 0; }

 private:
  korvan::host::MemoryStats start_;
};

// Every internal field, from CycleTime up to Enable, is zero.
inline bool InternalsCleared(const KorvanTimeDelayInstance& inst) {
  const auto* from = reinterpret_cast<const unsigned char*>(&inst.CycleTime);
  const auto* to = reinterpret_cast<const unsigned char*>(&inst.Enable);
  for (; from != to; ++from) {
    if (*from != 0U) {
      return false;
    }
  }
  return true;
}

inline bool OutputsCleared(const KorvanTimeDelayInstance& inst) {
  return inst.StatusCode == 0 && inst.Out == 0.0F && !inst.Active && !inst.Error;
}

// A block at a cycle time of 10 ms. Every test ends with a disabled call, after which the
// block must hold no memory and have released each block with the length it requested.
class TimeDelay : public testing::Test {
 protected:
  void TearDown() override {
    korvan::host::FailNextMemoryRequests(0);
    korvan::host::MisalignNextMemoryRequests(0);
    korvan::host::NullNextMemoryRequests(0);
    inst.Enable = false;
    KorvanTimeDelay(&inst);
    EXPECT_TRUE(OutputsCleared(inst));
    EXPECT_TRUE(InternalsCleared(inst));
    EXPECT_TRUE(balance.Settled());
  }

  void Enable(REAL delayTime, REAL initialValue) {
    inst.DelayTime = delayTime;
    inst.InitialValue = initialValue;
    inst.Enable = true;
  }

  // One enabled call per input; the outputs.
  std::vector<REAL> Run(const std::vector<REAL>& inputs) {
    std::vector<REAL> outputs;
    for (const REAL in : inputs) {
      inst.In = in;
      KorvanTimeDelay(&inst);
      outputs.push_back(inst.Out);
    }
    return outputs;
  }

  CycleTime cycle{10000};
  MemoryBalance balance;
  KorvanTimeDelayInstance inst{};
};

}  // namespace korvan::test
