// One fuzz target: the block named by KORVAN_FUZZ_BLOCK (a table of fuzz/blocks.hpp), driven
// through its entry Korvan<block>.
#include <cstddef>
#include <cstdint>

#include "fuzz/blocks.hpp"
#include "fuzz/driver.hpp"
#include "korvan.h"

#ifndef KORVAN_FUZZ_BLOCK
#error "KORVAN_FUZZ_BLOCK names the block of this target"
#endif

#define KORVAN_FUZZ_JOIN(a, b) a##b
#define KORVAN_FUZZ_ENTRY(block) KORVAN_FUZZ_JOIN(Korvan, block)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvan::fuzz::Drive<korvan::fuzz::KORVAN_FUZZ_BLOCK>(KORVAN_FUZZ_ENTRY(KORVAN_FUZZ_BLOCK), data,
                                                       size);
  return 0;
}
