// The host platform layer: TaskTiming and the memory service of korvan_platform.h over the host's
// threads and heap, for tests, examples and the simulator. A PLC port replaces this layer.
#pragma once

#include <cstddef>
#include <string>

#include "korvan.h"
#include "korvan_host.h"
#include "record_fields.hpp"

namespace korvan::host {

// The cycle time that TaskTiming reports to the calling thread, in microseconds (0 until set).
// The code that runs a task sets it before calling the task's blocks.
void SetTaskCycleTime(UDINT microseconds);
UDINT TaskCycleTime();

// Scoped cycle time for the calling thread; restores the previous value on exit.
class ScopedTaskCycleTime {
 public:
  explicit ScopedTaskCycleTime(UDINT microseconds);
  ~ScopedTaskCycleTime();
  ScopedTaskCycleTime(const ScopedTaskCycleTime&) = delete;
  ScopedTaskCycleTime& operator=(const ScopedTaskCycleTime&) = delete;

 private:
  UDINT previous_;
};

// KorvanHostNotFiniteFields for a record of that description: empty when nothing is to be named.
std::string NotFiniteFields(const RecordDescription& record, const void* bytes);

// Accounting of the memory service, over all threads.
struct MemoryStats {
  std::size_t requests = 0;            // MemoryRequest calls
  std::size_t failedRequests = 0;      // of them refused (injected failures)
  std::size_t releases = 0;            // MemoryRelease calls
  std::size_t mismatchedReleases = 0;  // releases of an unknown address or with another length
  std::size_t outstandingBlocks = 0;   // blocks requested and not yet released
  std::size_t outstandingBytes = 0;
};

MemoryStats Memory();

// The next `count` MemoryRequest calls fail with a non-zero status.
void FailNextMemoryRequests(std::size_t count);

// The next `count` MemoryRequest calls succeed with a block at an odd address (as a platform that
// ignores alignment might give); such a block is released as any other.
void MisalignNextMemoryRequests(std::size_t count);

// The next `count` MemoryRequest calls report success with address 0, and hold nothing.
void NullNextMemoryRequests(std::size_t count);

// Forgets the counts (not the outstanding blocks) and any pending injected failures,
// misalignments and null addresses.
void ResetMemoryStats();

// The status MemoryRequest returns for an injected failure.
inline constexpr UINT kRequestRefused = 1;

}  // namespace korvan::host
