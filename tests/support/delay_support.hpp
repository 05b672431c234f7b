// The balance of the platform's memory service across a test, for the delay line and the
// time-delay block. Counts are compared with those at construction, so that whatever other tests
// in the same program hold does not show.
#pragma once

#include <cstddef>

#include "host/korvan_host.hpp"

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

}  // namespace korvan::test
