// The platform's services (korvan_platform.h) as the blocks use them: the task cycle time in
// seconds, and memory blocks aligned for what the library stores in them, and their release.
#pragma once

#include <cstddef>

#include "korvan.h"

namespace korvan {

// The task cycle time in seconds: the platform's count of microseconds / 1000000 in REAL.
REAL GetCycleTime();

// The library stores REAL values (alone or in rows of REAL) and BOOL values in the blocks it
// obtains; a block that is not aligned for them would make those stores misaligned, which is
// undefined and faults on strict-alignment CPUs. Such a block counts as a refused request: it
// goes back at once, with its length.
inline constexpr std::size_t kBlockAlignment = alignof(REAL);
static_assert(alignof(ChannelPulse) <= kBlockAlignment && alignof(BOOL) <= kBlockAlignment);

// The status of a block that came back misaligned.
inline constexpr UINT kBlockMisaligned = 0xFFFFU;
// The status of a request that reported success with address 0: a refused request.
inline constexpr UINT kBlockNull = 0xFFFEU;

// MemoryRequest with the checks of what came back: 0 and the block in *address, or a non-zero
// failure with *address untouched.
UINT RequestBlock(UDINT length, ADDRESS* address);

// MemoryRelease of a block obtained by RequestBlock, with the length it was requested by; an
// address of 0 holds no block, and nothing goes back.
void ReleaseBlock(UDINT length, ADDRESS address);

}  // namespace korvan
