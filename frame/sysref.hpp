// The block side of the system reference record: reading the consumer's Lock, and publishing
// the model so that a consumer reading Valid TRUE between two calls sees a complete record.
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>

#include "frame/operations.hpp"
#include "korvan.h"

namespace korvan {

// Lock is written by other modules, possibly from other tasks: every reading is a fresh load,
// which the compiler may neither cache nor merge with another.
template <class Inst>
UDINT LoadLock(Inst* inst) {
  return std::atomic_ref<UDINT>(inst->SystemReferenceRecord.Lock).load(std::memory_order_relaxed);
}

// The lock was held at the end of the last cyclic step and is free now.
template <class Inst>
bool LockFell(Inst* inst) {
  return LoadLock(inst) == 0 && inst->LockOld != 0;
}

// Publishes a continuous model: coefficients (REAL, or LREAL narrowed to nearest), elements 0 to
// N-1; the others keep the 0 of the last reset.
template <class Coefficient, std::size_t N>
void PublishContinuous(SystemReferenceRecordType& record, const Coefficient (&numerator)[N],
                       const Coefficient (&denominator)[N]) {
  static_assert(N <= 6);
  static_assert(std::is_same_v<Coefficient, REAL> || std::is_same_v<Coefficient, LREAL>);
  for (std::size_t i = 0; i < N; ++i) {
    record.Numerator[i] = static_cast<REAL>(numerator[i]);
  }
  for (std::size_t i = 0; i < N; ++i) {
    record.Denominator[i] = static_cast<REAL>(denominator[i]);
  }
  record.SampleTime = 0.0F;
}

// Rewrites the record: Valid FALSE, the block's coefficients, Valid TRUE (release), the tags and
// the published address.
template <class Block>
void WriteSystemReference(typename Block::Instance* inst) {
  SystemReferenceRecordType& record = inst->SystemReferenceRecord;
  std::atomic_ref<BOOL> valid(record.Valid);
  valid.store(false, std::memory_order_relaxed);
  // Keeps the FALSE ahead of the coefficient stores on weakly ordered targets.
  std::atomic_thread_fence(std::memory_order_release);
  Block::WriteSysRefPara(inst);
  valid.store(true, std::memory_order_release);
  record.StartTag = SystemReferenceTag;
  record.EndTag = SystemReferenceTag;
  inst->SystemReference = reinterpret_cast<ADDRESS>(&record);
  inst->RecordWritePending = false;
}

// What ends every cyclic step of a variant-B block: the record is rewritten in the first step
// after a take-over in which no consumer holds it.
template <class Block>
void EndCyclicStep(typename Block::Instance* inst) {
  inst->LockOld = LoadLock(inst);
  if (inst->RecordWritePending && LoadLock(inst) == 0) {
    WriteSystemReference<Block>(inst);
  }
}

}  // namespace korvan
