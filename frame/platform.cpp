#include "frame/memory.hpp"

#include "korvan_platform.h"

namespace korvan {

UINT RequestBlock(UDINT length, ADDRESS* address) {
  ADDRESS block = 0;
  const UINT status = MemoryRequest(length, &block);
  if (status != 0U) {
    return status;
  }
  if (block % kBlockAlignment != 0U) {
    MemoryRelease(length, block);
    return kBlockMisaligned;
  }
  *address = block;
  return 0U;
}

}  // namespace korvan
