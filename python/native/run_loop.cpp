// Loops of wired blocks for the Python front: every tick's calls, the values carried between the
// records and the recorded outputs, all in one C loop.
#include <cstddef>
#include <cstring>

#include "host/korvan_host.hpp"
#include "python/native/korvan_python.h"

namespace {

// Addresses are carried as integers; no check for 0 is made here.
inline unsigned char* At(ADDRESS address) { return reinterpret_cast<unsigned char*>(address); }

// Copies the bytes, so the source need not be aligned for T.
template <class T>
T Load(const unsigned char* from) {
  T value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

// A stride of 0 reads the same place each tick; stride 4 at tick 3 reads 12 bytes past source.
double Read(const KorvanPyTerm& term, std::size_t tick) {
  const unsigned char* from = At(term.source + tick * term.stride);
  switch (term.type) {
    case KorvanPyReal:
      return Load<REAL>(from);
    case KorvanPyLreal:
      return Load<LREAL>(from);
    case KorvanPyBool:
      return Load<BOOL>(from) != 0 ? 1.0 : 0.0;
    case KorvanPyUsint:
      return Load<USINT>(from);
    case KorvanPySint:
      return Load<SINT>(from);
    case KorvanPyUint:
      return Load<UINT>(from);
    case KorvanPyDint:
      return Load<DINT>(from);
    // A type code not listed above is read as UDINT.
    default:
      return Load<UDINT>(from);
  }
}

void Write(const KorvanPyWire& wire, const KorvanPyTerm* terms, std::size_t tick) {
  const KorvanPyTerm* const first = terms + wire.firstTerm;
  // A copy takes the raw bytes of the first term alone; factor, offset and type play no part.
  if (wire.copy != 0U) {
    std::memcpy(At(wire.target), At(first->source + tick * first->stride), wire.size);
    return;
  }
  // From the first product, so that a lone -x keeps the sign of a zero as C's -x does.
  double sum = wire.termCount != 0U ? first->factor * Read(*first, tick) : 0.0;
  for (UDINT i = 1; i < wire.termCount; ++i) {
    sum += first[i].factor * Read(first[i], tick);
  }
  // Adding 0.0 to a sum of -0.0 would turn it into +0.0, so a zero offset is skipped.
  if (wire.offset != 0.0) {
    sum += wire.offset;
  }
  // The sum is narrowed once, at the end; a target of any other type receives a whole double.
  if (wire.type == KorvanPyReal) {
    const auto value = static_cast<REAL>(sum);
    std::memcpy(At(wire.target), &value, sizeof value);
  } else {
    std::memcpy(At(wire.target), &sum, sizeof sum);
  }
}

void Record(const KorvanHostColumn& column, std::size_t tick) {
  unsigned char* const to = At(column.data + tick * column.stride);
  if (column.indirect == 0U) {
    std::memcpy(to, At(column.field), column.size);
    return;
  }
  // The field holds the address of the value, read anew each tick; while it is 0 the row is filled
  // with zeros.
  const auto source = Load<ADDRESS>(At(column.field));
  if (source == 0) {
    std::memset(to, 0, column.size);
  } else {
    std::memcpy(to, At(source), column.size);
  }
}

}  // namespace

extern "C" void KorvanPyStructureSizes(size_t sizes[5]) {
  sizes[0] = sizeof(KorvanPyTerm);
  sizes[1] = sizeof(KorvanPyWire);
  sizes[2] = sizeof(KorvanPyCall);
  sizes[3] = sizeof(KorvanPyRobustness);
  sizes[4] = sizeof(KorvanPyFigures);
}

// Calls run in array order within a tick, so a wire from an earlier call's record carries this
// tick's value and one from a later call's record the previous tick's.
extern "C" void KorvanPyRunLoop(KorvanPyCall* calls, size_t callCount, const KorvanPyWire* wires,
                                const KorvanPyTerm* terms, const KorvanHostColumn* outputs,
                                size_t outputCount, size_t ticks) {
  const korvan::host::ScopedTaskCycleTime restored(korvan::host::TaskCycleTime());
  for (std::size_t c = 0; c < callCount; ++c) {
    calls[c].calls = 0;
  }
  for (std::size_t tick = 0; tick < ticks; ++tick) {
    for (std::size_t c = 0; c < callCount; ++c) {
      KorvanPyCall& call = calls[c];
      // With every = 3 and wait = 1 the call runs at ticks 1, 4, 7; a skipped call leaves its
      // wires unwritten too.
      if (call.wait != 0U) {
        --call.wait;
        continue;
      }
      // every must be at least 1, since 0 would wrap to a huge wait.
      call.wait = call.every - 1U;
      for (std::size_t w = 0; w < call.wireCount; ++w) {
        Write(wires[call.firstWire + w], terms, tick);
      }
      if (korvan::host::TaskCycleTime() != call.cycleMicroseconds) {
        korvan::host::SetTaskCycleTime(call.cycleMicroseconds);
      }
      if (call.update != 0 && call.calls == 0) {
        // An Update edge in this call alone; Update is given back as the record or its wire
        // had it.
        const unsigned char held = *At(call.update);
        *At(call.update) = 1U;
        *At(call.updateOld) = 0U;
        call.entry(call.record);
        *At(call.update) = held;
      } else {
        call.entry(call.record);
      }
      ++call.calls;
    }
    // Recorded after all calls of the tick, so a block that waited shows its last value again.
    for (std::size_t o = 0; o < outputCount; ++o) {
      Record(outputs[o], tick);
    }
  }
}
