// Runs of many cycles for programs that cannot loop fast themselves: the copies between the
// caller's arrays and the record, and the calls, all in one C loop.
#include <cstddef>
#include <cstring>

#include "host/korvan_host.hpp"

namespace {

// The copies of one field are most often of 1, 4 or 8 bytes: fixed-size copies of those compile
// to plain loads and stores.
inline void CopyBytes(void* to, const void* from, UDINT size) {
  switch (size) {
    case 1:
      std::memcpy(to, from, 1);
      break;
    case 2:
      std::memcpy(to, from, 2);
      break;
    case 4:
      std::memcpy(to, from, 4);
      break;
    case 8:
      std::memcpy(to, from, 8);
      break;
    default:
      std::memcpy(to, from, size);
      break;
  }
}

inline unsigned char* At(ADDRESS address) { return reinterpret_cast<unsigned char*>(address); }

inline ADDRESS Element(const KorvanHostColumn& column, std::size_t cycle) {
  return column.data + cycle * column.stride;
}

}  // namespace

extern "C" void KorvanHostRun(KorvanHostEntry entry, void* record, UDINT cycleMicroseconds,
                              size_t cycles, const KorvanHostColumn* inputs, size_t inputCount,
                              const KorvanHostColumn* outputs, size_t outputCount) {
  const korvan::host::ScopedTaskCycleTime cycleTime(cycleMicroseconds);
  for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
    for (std::size_t i = 0; i < inputCount; ++i) {
      const KorvanHostColumn& column = inputs[i];
      CopyBytes(At(column.field), At(Element(column, cycle)), column.size);
    }
    entry(record);
    for (std::size_t i = 0; i < outputCount; ++i) {
      const KorvanHostColumn& column = outputs[i];
      unsigned char* const to = At(Element(column, cycle));
      if (column.indirect == 0U) {
        CopyBytes(to, At(column.field), column.size);
        continue;
      }
      ADDRESS source = 0;
      std::memcpy(&source, At(column.field), sizeof source);
      if (source == 0) {
        std::memset(to, 0, column.size);
      } else {
        CopyBytes(to, At(source), column.size);
      }
    }
  }
}
