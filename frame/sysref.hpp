// The block side of the system reference record: reading the consumer's Lock, and publishing or
// clearing the model so that a consumer never reads a record that changes while it holds it.
//
// Every store to the record, and to the SystemReference output that points to it, is atomic, so
// that a consumer on another core reads defined values. A change of the record begins with
// Valid := FALSE, a full fence, and one more reading of Lock. A consumer that holds the record
// sets Lock, fences, and only then checks Valid and the tags (the helpers in korvan.h). So either
// the block sees the consumer's Lock and leaves the record as it is, or the consumer sees Valid
// FALSE and waits for the write in progress to end; once it has seen the record complete under
// its Lock, no later change can begin.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "frame/contract.hpp"
#include "korvan.h"

namespace korvan {

// A store of a field that a consumer may read from another core.
template <class T>
void StoreShared(T& field, T value, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<T>(field).store(value, order);
}

// Lock is written by other modules, possibly from other tasks: every reading is a fresh load,
// which the compiler may neither cache nor merge with another.
template <PublishingRecord Inst>
UDINT LoadLock(Inst* inst) {
  return std::atomic_ref<UDINT>(inst->SystemReferenceRecord.Lock).load(std::memory_order_relaxed);
}

// The lock was held at the end of the last cyclic step and is free now.
template <PublishingRecord Inst>
bool LockFell(Inst* inst) {
  return LoadLock(inst) == 0 && inst->LockOld != 0;
}

// Begins a rewrite or a clearing of the record, which the caller has found free. FALSE when a
// consumer has set Lock in the meantime: Valid is then as it was (the contents are still the
// complete old set, or no set) and the record must be left alone.
template <PublishingRecord Inst>
bool BeginRecordChange(Inst* inst) {
  SystemReferenceRecordType& record = inst->SystemReferenceRecord;
  std::atomic_ref<BOOL> valid(record.Valid);
  const BOOL wasValid = valid.load(std::memory_order_relaxed);
  valid.store(false, std::memory_order_seq_cst);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (std::atomic_ref<UDINT>(record.Lock).load(std::memory_order_seq_cst) != 0) {
    valid.store(wasValid, std::memory_order_release);
    return false;
  }
  return true;
}

// Publishes a continuous model: coefficients (REAL, or LREAL narrowed to nearest), elements 0 to
// N-1; the others keep the 0 of the last reset.
template <class Coefficient, std::size_t N>
void PublishContinuous(SystemReferenceRecordType& record, const Coefficient (&numerator)[N],
                       const Coefficient (&denominator)[N]) {
  static_assert(N <= 6);
  static_assert(std::is_same_v<Coefficient, REAL> || std::is_same_v<Coefficient, LREAL>);
  for (std::size_t i = 0; i < N; ++i) {
    StoreShared(record.Numerator[i], static_cast<REAL>(numerator[i]));
  }
  for (std::size_t i = 0; i < N; ++i) {
    StoreShared(record.Denominator[i], static_cast<REAL>(denominator[i]));
  }
  StoreShared(record.SampleTime, 0.0F);
}

// Rewrites the record: Valid FALSE, the block's coefficients, Valid TRUE (release), the tags and
// the published address. A consumer that took the lock meanwhile defers it: the write stays
// pending.
template <class Block>
void WriteSystemReference(typename Block::Instance* inst) {
  if (!BeginRecordChange(inst)) {
    return;
  }
  SystemReferenceRecordType& record = inst->SystemReferenceRecord;
  Block::WriteSysRefPara(inst);
  StoreShared(record.Valid, BOOL{1}, std::memory_order_release);
  StoreShared(record.StartTag, SystemReferenceTag);
  StoreShared(record.EndTag, SystemReferenceTag);
  StoreShared(inst->SystemReference, reinterpret_cast<ADDRESS>(&record), std::memory_order_release);
  inst->RecordWritePending = false;
}

// Every field of the record to 0 but the consumer's Lock; after BeginRecordChange.
template <PublishingRecord Inst>
void ClearSystemReference(Inst* inst) {
  SystemReferenceRecordType& record = inst->SystemReferenceRecord;
  StoreShared(record.StartTag, DINT{0});
  StoreShared(record.Valid, BOOL{0});
  // The padding between Valid and Lock, which no consumer reads, is cleared as the rest of the
  // internals are.
  std::memset(&record.Valid + 1, 0,
              offsetof(SystemReferenceRecordType, Lock) -
                  offsetof(SystemReferenceRecordType, Valid) - sizeof(BOOL));
  for (REAL& coefficient : record.Numerator) {
    StoreShared(coefficient, 0.0F);
  }
  for (REAL& coefficient : record.Denominator) {
    StoreShared(coefficient, 0.0F);
  }
  StoreShared(record.SampleTime, 0.0F);
  StoreShared(record.EndTag, DINT{0});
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
