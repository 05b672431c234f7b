#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "host/korvan_host.hpp"
#include "korvan_platform.h"

namespace korvan::host {
namespace {

thread_local UDINT taskCycleTime = 0;

struct Account {
  std::mutex mutex;
  std::map<ADDRESS, UDINT> blocks;  // address -> requested length
  MemoryStats stats;
  std::size_t failuresToInject = 0;
};

Account& TheAccount() {
  static Account account;
  return account;
}

// Fresh blocks are filled with a pattern, not zeros: a block must not rely on zeroed memory.
constexpr int kFreshPattern = 0xA5;

}  // namespace

void SetTaskCycleTime(UDINT microseconds) { taskCycleTime = microseconds; }
UDINT TaskCycleTime() { return taskCycleTime; }

ScopedTaskCycleTime::ScopedTaskCycleTime(UDINT microseconds) : previous_(taskCycleTime) {
  taskCycleTime = microseconds;
}
ScopedTaskCycleTime::~ScopedTaskCycleTime() { taskCycleTime = previous_; }

MemoryStats Memory() {
  Account& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  return account.stats;
}

void FailNextMemoryRequests(std::size_t count) {
  Account& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  account.failuresToInject = count;
}

void ResetMemoryStats() {
  Account& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  const std::size_t blocks = account.stats.outstandingBlocks;
  const std::size_t bytes = account.stats.outstandingBytes;
  account.stats = MemoryStats{};
  account.stats.outstandingBlocks = blocks;
  account.stats.outstandingBytes = bytes;
  account.failuresToInject = 0;
}

}  // namespace korvan::host

using korvan::host::TheAccount;

extern "C" {

void KorvanHostSetTaskCycleTime(UDINT microseconds) {
  korvan::host::SetTaskCycleTime(microseconds);
}

void TaskTiming(TaskTimingInstance* inst) {
  if (inst->Enable) {
    inst->CycleTime = korvan::host::taskCycleTime;
    inst->Status = 0;
  }
}

UINT MemoryRequest(UDINT Length, ADDRESS* Address) {
  auto& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  ++account.stats.requests;
  if (account.failuresToInject > 0) {
    --account.failuresToInject;
    ++account.stats.failedRequests;
    return korvan::host::kRequestRefused;
  }
  void* block = std::malloc(Length > 0 ? Length : 1U);
  if (block == nullptr) {
    ++account.stats.failedRequests;
    return 2;
  }
  std::memset(block, korvan::host::kFreshPattern, Length);
  const auto address = reinterpret_cast<ADDRESS>(block);
  account.blocks[address] = Length;
  ++account.stats.outstandingBlocks;
  account.stats.outstandingBytes += Length;
  *Address = address;
  return 0;
}

UINT MemoryRelease(UDINT Length, ADDRESS Address) {
  auto& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  ++account.stats.releases;
  const auto found = account.blocks.find(Address);
  if (found == account.blocks.end() || found->second != Length) {
    // A wrong length is a fault of the caller; the block stays outstanding so that it shows.
    ++account.stats.mismatchedReleases;
    return 1;
  }
  std::free(reinterpret_cast<void*>(Address));
  account.stats.outstandingBytes -= found->second;
  --account.stats.outstandingBlocks;
  account.blocks.erase(found);
  return 0;
}

}  // extern "C"
