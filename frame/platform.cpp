#include "dsys/arithmetic.hpp"

#include "frame/platform.hpp"

#include "korvan_platform.h"

namespace korvan {

REAL GetCycleTime() {
  // A fresh query each time: nothing of the platform block is kept between calls.
  TaskTimingInstance timing{};
  timing.Enable = true;
  TaskTiming(&timing);
  return static_cast<REAL>(timing.CycleTime) / 1000000.0F;
}

UINT RequestBlock(UDINT length, ADDRESS* address) {
  ADDRESS block = 0;
  const UINT status = MemoryRequest(length, &block);
  if (status != 0U) {
    return status;
  }
  // Success with address 0 gives no block: nothing to write through, and nothing to release.
  if (block == 0U) {
    return kBlockNull;
  }
  if (block % kBlockAlignment != 0U) {
    MemoryRelease(length, block);
    return kBlockMisaligned;
  }
  *address = block;
  return 0U;
}

void ReleaseBlock(UDINT length, ADDRESS address) {
  if (address != 0U) {
    MemoryRelease(length, address);
  }
}

}  // namespace korvan
