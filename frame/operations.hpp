// The operations every block shares: the cycle-time query, the status operations and the resets.
// They work on any record that meets its variant's record contract (BlockRecord); what a variant
// adds (Busy, UpdateDone, the system reference record) follows from the record's variant.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

#include "frame/contract.hpp"
#include "frame/platform.hpp"
#include "frame/status.hpp"
#include "frame/sysref.hpp"
#include "korvan.h"

namespace korvan {

// The resets below rely on the record's five groups: non-BOOL inputs, non-BOOL outputs from
// StatusCode, internals from CycleTime, BOOL inputs from Enable, BOOL outputs to the end.
template <BlockRecord Inst>
consteval bool HasFrameLayout() {
  if constexpr (kPublishesModel<Inst>) {
    return offsetof(Inst, StatusCode) < offsetof(Inst, CycleTime) &&
           offsetof(Inst, CycleTime) < offsetof(Inst, Enable) &&
           offsetof(Inst, Enable) < offsetof(Inst, Busy) &&
           offsetof(Inst, Busy) < offsetof(Inst, Active);
  } else {
    return offsetof(Inst, StatusCode) < offsetof(Inst, CycleTime) &&
           offsetof(Inst, CycleTime) < offsetof(Inst, Enable) &&
           offsetof(Inst, Enable) < offsetof(Inst, Active);
  }
}

// Whether every value is a number and not infinite: a failed sensor or a configuration screen
// can deliver NaN or an infinity, and neither may reach a block's memory.
template <class... Values>
bool AllFinite(Values... values) {
  return (std::isfinite(values) && ...);
}

template <BlockRecord Inst>
void SetUpdateStatus(Inst* inst, DINT errorCode, DINT warningCode);

// The parameter path's cycle-time step. The reading goes into CycleTime only when it is
// positive, so that the cyclic step never runs with a cycle time other than the one taken with
// the parameter set in use. Without one the edge is not taken, as a refused set is not: an error
// while no valid set is in use, a warning while one is; staying inactive without a word would
// look like a block that is never called. On FALSE the caller returns at once, and the check of
// the same edge replaces the code once there is a cycle time.
template <BlockRecord Inst>
bool TakeCycleTime(Inst* inst) {
  const REAL cycleTime = GetCycleTime();
  if (cycleTime <= 0.0F) {
    SetUpdateStatus(inst, kErrNoCycleTime, kWarnNoCycleTime);
    return false;
  }
  inst->CycleTime = cycleTime;
  return true;
}

// Error state: the block stops its cyclic work unless a valid set is in use.
template <BlockRecord Inst>
void SetError(Inst* inst, DINT code) {
  inst->Active = false;
  if constexpr (kPublishesModel<Inst>) {
    inst->Busy = false;
  }
  inst->Error = true;
  inst->StatusCode = code;
}

// Warning or information state: the block works on and shows the code.
template <BlockRecord Inst>
void SetWarning(Inst* inst, DINT code) {
  inst->Active = true;
  if constexpr (kPublishesModel<Inst>) {
    inst->Busy = true;
  }
  inst->Error = false;
  inst->StatusCode = code;
}

// The plain active state: working, with nothing to report.
template <BlockRecord Inst>
void SetActive(Inst* inst) {
  SetWarning(inst, 0);
}

// A sample that is not finite shows kWarnInputNotFinite for as long as it lasts; an error in
// force stays shown. The warning or information in force before it is kept (variant C shows
// none) and comes back with the first good sample.
template <BlockRecord Inst>
void ShowBadSample(Inst* inst) {
  if (inst->Error) {
    return;
  }
  if constexpr (kVariantOf<Inst> != Variant::C) {
    if (inst->StatusCode != kWarnInputNotFinite) {
      inst->StandingCode = inst->StatusCode;
    }
  }
  SetWarning(inst, kWarnInputNotFinite);
}

template <BlockRecord Inst>
void ShowGoodSample(Inst* inst) {
  if (inst->StatusCode != kWarnInputNotFinite) {
    return;
  }
  if constexpr (kVariantOf<Inst> != Variant::C) {
    SetWarning(inst, inst->StandingCode);
  } else {
    SetActive(inst);
  }
}

// Whether the step runs on this call's sample: always, but for a bad one of a block that holds.
template <class Block>
bool TakesSample(typename Block::Instance* inst) {
  switch (Block::SampleOf(inst)) {
    case Sample::Finite:
      ShowGoodSample(inst);
      return true;
    case Sample::NotFinite:
      ShowBadSample(inst);
      return Block::kOnBadSample != BadSample::Hold;
    case Sample::Unread:
      break;
  }
  return true;
}

// The input a block of the last-good policy runs on, kept in every enabled call: In while it is
// finite, else the last In that was. Before the first one it is what the take-over left there
// (0 from the zero-filled record, or the block's own start value).
template <class Block>
void KeepLastGoodInput(typename Block::Instance* inst) {
  if constexpr (Block::kOnBadSample == BadSample::LastGood) {
    if (std::isfinite(inst->In)) {
      inst->LastGoodIn = inst->In;
    }
  }
}

// The sample of a block that looks at the same inputs in every call.
template <class... Values>
Sample SampleOfValues(Values... values) {
  return AllFinite(values...) ? Sample::Finite : Sample::NotFinite;
}

// A refused set is an error while no valid set exists, and a warning while one is in use.
template <BlockRecord Inst>
void SetUpdateStatus(Inst* inst, DINT errorCode, DINT warningCode) {
  if (inst->ParametersValid) {
    SetWarning(inst, warningCode);
  } else {
    SetError(inst, errorCode);
  }
}

// Disabled while a consumer holds the record: the record stays published.
template <PublishingRecord Inst>
void DisabledBusy(Inst* inst, DINT code) {
  inst->Busy = true;
  inst->Active = false;
  inst->Error = false;
  inst->StatusCode = code;
  inst->Out = 0.0F;
}

// Zeroes the bytes of a record from `from` up to, not including, `to`.
inline void ZeroSpan(void* from, const void* to) {
  const auto length =
      static_cast<std::size_t>(static_cast<const char*>(to) - static_cast<const char*>(from));
  std::memset(from, 0, length);
}

// Every output to 0, 0.0 or FALSE. A consumer may be reading SystemReference from another core:
// it is cleared by an atomic store of its own.
template <BlockRecord Inst>
void ResetOutputs(Inst* inst) {
  static_assert(HasFrameLayout<Inst>());
  if constexpr (kPublishesModel<Inst>) {
    static_assert(offsetof(Inst, SystemReference) + sizeof(ADDRESS) == offsetof(Inst, CycleTime),
                  "SystemReference is the last non-BOOL output");
    ZeroSpan(&inst->StatusCode, &inst->SystemReference);
    StoreShared(inst->SystemReference, ADDRESS{0});
  } else {
    ZeroSpan(&inst->StatusCode, &inst->CycleTime);
  }
  char* const end = reinterpret_cast<char*>(inst) + sizeof(Inst);
  if constexpr (kPublishesModel<Inst>) {
    ZeroSpan(&inst->Busy, end);
  } else {
    ZeroSpan(&inst->Active, end);
  }
}

// The internal fields from `from` to the end of the internals, the system reference record
// included: the record field by field with atomic stores, and never the consumer's Lock.
template <BlockRecord Inst>
void ClearInternalsAndRecordFrom(Inst* inst, void* from) {
  static_assert(offsetof(Inst, SystemReferenceRecord) + sizeof(SystemReferenceRecordType) ==
                    offsetof(Inst, Enable),
                "the system reference record is the last internal field");
  ZeroSpan(from, &inst->SystemReferenceRecord);
  ClearSystemReference(inst);
}

// The shared ResetInternalData: every internal field to 0, 0.0 or FALSE.
template <BlockRecord Inst>
void ClearInternals(Inst* inst) {
  static_assert(HasFrameLayout<Inst>());
  if constexpr (kPublishesModel<Inst>) {
    ClearInternalsAndRecordFrom(inst, &inst->CycleTime);
  } else {
    ZeroSpan(&inst->CycleTime, &inst->Enable);
  }
}

// The shared ResetInternalData of a block that keeps CycleTime: every other internal field to 0,
// 0.0 or FALSE. CycleTime is read anew on every parameter path before any use, so keeping it
// changes nothing a later call computes. It must be the only internal field before
// ParametersValid.
template <BlockRecord Inst>
void ClearInternalsKeepingCycleTime(Inst* inst) {
  static_assert(!kPublishesModel<Inst>);
  static_assert(offsetof(Inst, CycleTime) + sizeof(Inst::CycleTime) ==
                    offsetof(Inst, ParametersValid) &&
                offsetof(Inst, ParametersValid) < offsetof(Inst, Enable));
  ZeroSpan(&inst->ParametersValid, &inst->Enable);
}

// The shared StoreMemories of a block whose only edge memories are the frame's own.
template <BlockRecord Inst>
void NoEdgeMemories(Inst*) {}

}  // namespace korvan
