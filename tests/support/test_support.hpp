// Shared helpers of the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "host/korvan_host.hpp"
#include "host/record_fields.hpp"
#include "korvan.h"

namespace korvan::test {

// The task cycle time the blocks see in this scope, in microseconds.
using CycleTime = korvan::host::ScopedTaskCycleTime;

// Counts, on the calling thread, every heap allocation made through malloc, calloc, realloc or
// operator new, and every platform memory request, while it is alive. The heap functions are
// wrapped at link time for everything linked into the test program, the library included.
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  std::size_t HeapAllocations() const;
  std::size_t MemoryRequests() const;

 private:
  std::size_t heapStart_;
  std::size_t requestStart_;
};

// The status a call left is 0 or a code that the status list names the record's block as
// raising: a code the list leaves out for it is missing from the block's page.
template <class Inst>
testing::AssertionResult StatusNamesItsBlock(const Inst& inst) {
  const std::string_view block = host::BlockOfRecord<Inst>::kName;
  if (host::StatusRaisedBy(inst.StatusCode, block)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << KorvanStatusName(inst.StatusCode) << " is put out by "
                                     << block << ", but its \"raised by\" in korvan_status.h "
                                     << "does not name " << block;
}

// "H" for TRUE and "L" for FALSE, one letter per value: the pulse patterns of the tables.
inline char Letter(BOOL value) { return value ? 'H' : 'L'; }

// Names parameterised cases after the `name` member of their row.
struct CaseName {
  template <class Row>
  std::string operator()(const testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

}  // namespace korvan::test
