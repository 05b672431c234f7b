/*
 * Keeps a task cycle time per thread and one process-wide ledger of heap blocks, and answers the
 * platform calls from them. TaskTiming copies the calling thread's value into the record;
 * MemoryRequest enters each block it hands out in the ledger, where MemoryRelease looks it up by
 * address. The ledger, its counts and the pending injections share one mutex, so requests and
 * releases may come from different threads.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "host/korvan_host.hpp"
#include "korvan_platform.h"

namespace korvan::host {
namespace {

thread_local UDINT taskCycleTime = 0;

struct Block {
  UDINT length;  // as requested
  void* base;    // as allocated: the address given out, or one byte before it when misaligned
};

struct Account {
  std::mutex mutex;
  std::map<ADDRESS, Block> blocks;  // by the address given out
  MemoryStats stats;
  std::size_t failuresToInject = 0;
  std::size_t misalignmentsToInject = 0;
  std::size_t nullsToInject = 0;
};

// Built on first use, so a call made during static initialisation finds it ready.
Account& TheAccount() {
  static Account account;
  return account;
}

// Fresh blocks are filled with a pattern, not zeros: a block must not rely on zeroed memory.
constexpr int kFreshPattern = 0xA5;

}  // namespace

void SetTaskCycleTime(UDINT microseconds) { taskCycleTime = microseconds; }
UDINT TaskCycleTime() { return taskCycleTime; }

// The old value is saved before the body overwrites it, so nested scopes unwind in order. The
// object must be destroyed on the thread that made it.
ScopedTaskCycleTime::ScopedTaskCycleTime(UDINT microseconds) : previous_(taskCycleTime) {
  taskCycleTime = microseconds;
}
ScopedTaskCycleTime::~ScopedTaskCycleTime() { taskCycleTime = previous_; }

MemoryStats Memory() {
  Account& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  return account.stats;
}

// The count replaces what is still pending rather than adding to it; 0 cancels.
void FailNextMemoryRequests(std::size_t count) {
  Account& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  account.failuresToInject = count;
}

void MisalignNextMemoryRequests(std::size_t count) {
  Account& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  account.misalignmentsToInject = count;
}

void NullNextMemoryRequests(std::size_t count) {
  Account& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  account.nullsToInject = count;
}

void ResetMemoryStats() {
  Account& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  // The ledger keeps its blocks, and their later releases subtract from these two figures; zeroed,
  // they would wrap below 0.
  const std::size_t blocks = account.stats.outstandingBlocks;
  const std::size_t bytes = account.stats.outstandingBytes;
  account.stats = MemoryStats{};
  account.stats.outstandingBlocks = blocks;
  account.stats.outstandingBytes = bytes;
  account.failuresToInject = 0;
  account.misalignmentsToInject = 0;
  account.nullsToInject = 0;
}

}  // namespace korvan::host

using korvan::host::TheAccount;

extern "C" {

void KorvanHostSetTaskCycleTime(UDINT microseconds) {
  korvan::host::SetTaskCycleTime(microseconds);
}

size_t KorvanHostOutstandingBlocks(void) { return korvan::host::Memory().outstandingBlocks; }

void TaskTiming(TaskTimingInstance* inst) {
  if (inst->Enable) {
    inst->CycleTime = korvan::host::taskCycleTime;
    inst->Status = 0;
    // A block without a cycle time shows KorvanErrNoCycleTime; a program that reads no status
    // is told once too, on the channel it has for such words.
    static std::atomic<bool> told{false};
    // The exchange runs only when the cycle time is 0, so a good call does not use up the one
    // message.
    if (inst->CycleTime == 0 && !told.exchange(true)) {
      std::fputs(
          "korvan host: a block asked for its task cycle time before this thread set one; it "
          "stays inactive (KorvanErrNoCycleTime) until KorvanHostSetTaskCycleTime(microseconds) "
          "is called\n",
          stderr);
    }
  }
}

UINT MemoryRequest(UDINT Length, ADDRESS* Address) {
  auto& account = TheAccount();
  const std::lock_guard lock(account.mutex);
  ++account.stats.requests;
  // Refusals go before null addresses, and those before misalignments. With one refusal and one
  // null pending, the first request returns 1 and the second returns 0 with address 0.
  if (account.failuresToInject > 0) {
    --account.failuresToInject;
    ++account.stats.failedRequests;
    return korvan::host::kRequestRefused;
  }
  if (account.nullsToInject > 0) {
    --account.nullsToInject;
    *Address = 0;
    return 0;
  }
  const bool misaligned = account.misalignmentsToInject > 0;
  if (misaligned) {
    --account.misalignmentsToInject;
  }
  const std::size_t offset = misaligned ? 1U : 0U;
  // The spare byte keeps the size above 0 for a Length of 0, so a null result means failure. A
  // misaligned request of 16 allocates 18 bytes, fills 17 and gives out base + 1.
  void* base = std::malloc(Length + offset + 1U);
  if (base == nullptr) {
    ++account.stats.failedRequests;
    return 2;
  }
  std::memset(base, korvan::host::kFreshPattern, Length + offset);
  const auto address = reinterpret_cast<ADDRESS>(base) + offset;
  account.blocks[address] = korvan::host::Block{Length, base};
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
  // An address of 0 from an injected null was never entered, so releasing it counts as a mismatch.
  if (found == account.blocks.end() || found->second.length != Length) {
    // A wrong length is a fault of the caller; the block stays outstanding so that it shows.
    ++account.stats.mismatchedReleases;
    return 1;
  }
  // Frees the base, since a misaligned address is not the one malloc returned. The entry is erased
  // last because its length is still needed.
  std::free(found->second.base);
  account.stats.outstandingBytes -= found->second.length;
  --account.stats.outstandingBlocks;
  account.blocks.erase(found);
  return 0;
}

}  // extern "C"
