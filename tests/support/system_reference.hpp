// The consumer side of a block's system reference record, as a module of the controller that
// reads the published model would do it.
#pragma once

#include <array>
#include <cstddef>

#include "korvan.h"

namespace korvan::test {

// The record behind a block's SystemReference output; nullptr while the output is 0.
inline SystemReferenceRecordType* PublishedRecord(ADDRESS systemReference) {
  return reinterpret_cast<SystemReferenceRecordType*>(systemReference);
}

// A consumer accepts the contents only while both tags are set and Valid is TRUE.
inline bool Complete(const SystemReferenceRecordType& record) {
  return record.StartTag == SystemReferenceTag && record.EndTag == SystemReferenceTag &&
         record.Valid;
}

using Coefficients = std::array<REAL, 6>;

inline Coefficients Numerator(const SystemReferenceRecordType& record) {
  Coefficients c{};
  for (std::size_t i = 0; i < c.size(); ++i) {
    c[i] = record.Numerator[i];
  }
  return c;
}

inline Coefficients Denominator(const SystemReferenceRecordType& record) {
  Coefficients c{};
  for (std::size_t i = 0; i < c.size(); ++i) {
    c[i] = record.Denominator[i];
  }
  return c;
}

// Holds the record with a non-zero value, releases it with 0. The block tells only 0 from
// non-zero, so tests use an arbitrary pattern to show that it never writes the word.
inline constexpr UDINT kHeld = 0xC0FFEE01U;

// The state of a variant-B record after both resets: every output and internal byte 0, apart
// from the consumer's Lock word; the inputs are not looked at.
template <class Inst>
bool ResetExceptLock(const Inst& inst) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&inst);
  const std::size_t lock =
      offsetof(Inst, SystemReferenceRecord) + offsetof(SystemReferenceRecordType, Lock);
  for (std::size_t n = offsetof(Inst, StatusCode); n < offsetof(Inst, Enable); ++n) {
    const bool inLock = n >= lock && n < lock + sizeof(UDINT);
    if (!inLock && bytes[n] != 0) {
      return false;
    }
  }
  for (std::size_t n = offsetof(Inst, Busy); n < sizeof(Inst); ++n) {
    if (bytes[n] != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace korvan::test
