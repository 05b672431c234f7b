// What the two PID entries share: the check of the four PID parameters and the output band, the
// status of an accepted set, the start and end of a step, the integral preset edge and the edge
// memories, and the published model. Both records carry these fields under the same names.
#pragma once

#include "blocks/limit.hpp"
#include "blocks/pid/pid_algorithm.hpp"
#include "frame/operations.hpp"
#include "frame/sysref.hpp"
#include "korvan.h"

namespace korvan {

// The shortest cycle time the platform reports: one microsecond, as GetCycleTime divides it.
inline constexpr REAL kShortestCycleTime = 1.0F / 1000000.0F;

// Whether the derivative filter's gain g = K Td (Tf / T) (1 - a) / Tf of a set is finite at every
// cycle time it may run at: a later parameter path can take a shorter one with a refused set, down
// to one microsecond. 1 - exp(-x) <= x, so (Tf / T) (1 - a) exceeds 1 only by the roundings of
// T / Tf in REAL and of a in LREAL; the latter is up to one LREAL step below 1, a share of
// (Tf / T) 2^-53 that a pole next to 1 makes large. What can leave the REAL range is therefore
// Tf / T at the shortest cycle time and the products with K and a bound of Td with both shares.
// Bounding rather than computing keeps exp off the check: the take-over forms the filter once.
// A filter shorter than the shortest cycle time never runs.
inline bool DerivativeFilterFinite(const PIDParameters& set) {
  if (set.DerivativeTime == 0.0F || !(set.FilterTime >= kShortestCycleTime)) {
    return true;
  }
  const REAL cycles = set.FilterTime / kShortestCycleTime;
  const REAL poleResolution = cycles * 0x1p-52F;
  const REAL derivativeBound = (set.DerivativeTime * (1.0F + 0x1p-20F)) * (1.0F + poleResolution);
  const REAL gainBound = set.Gain * derivativeBound;
  return AllFinite(cycles, derivativeBound, gainBound, gainBound / set.FilterTime);
}

// A value that is not a number fails the check of its own range. An infinite output limit is
// taken (no limit on that side: the step only compares with it); an infinite gain or time would
// make the parts and the published model NaN.
template <class Inst>
CodePair CheckPidParameters(const Inst* inst) {
  if (!(inst->MinOut < inst->MaxOut)) {
    return {kErrPidOutputLimits, kWarnPidOutputLimits};
  }
  if (!AllFinite(inst->Gain) || inst->Gain < 0.0F) {
    return {kErrPidGainNegative, kWarnPidGainNegative};
  }
  if (!AllFinite(inst->IntegrationTime) || inst->IntegrationTime < 0.0F) {
    return {kErrPidIntegrationTimeNegative, kWarnPidIntegrationTimeNegative};
  }
  if (!AllFinite(inst->DerivativeTime) || inst->DerivativeTime < 0.0F) {
    return {kErrPidDerivativeTimeNegative, kWarnPidDerivativeTimeNegative};
  }
  if (!AllFinite(inst->FilterTime) || inst->FilterTime < 0.0F) {
    return {kErrPidFilterTimeNegative, kWarnPidFilterTimeNegative};
  }
  // Finite values so large that a coefficient of the published model is not (Inf x 0 is NaN).
  const REAL k = inst->Gain;
  const REAL ti = inst->IntegrationTime;
  const REAL td = inst->DerivativeTime;
  const REAL tf = inst->FilterTime;
  if (!AllFinite(k * (ti + tf), k * ti, (k * ti) * (td + tf), ti * tf)) {
    return kParameterNotFinite;
  }
  if (!DerivativeFilterFinite({k, ti, td, tf})) {
    return kParameterNotFinite;
  }
  return kAccepted;
}

// What both take over of a set alike: the four PID parameters, the output band and Invert.
template <class Inst>
void TakePidSet(Inst* inst) {
  inst->ParametersUsed.Gain = inst->Gain;
  inst->ParametersUsed.IntegrationTime = inst->IntegrationTime;
  inst->ParametersUsed.DerivativeTime = inst->DerivativeTime;
  inst->ParametersUsed.FilterTime = inst->FilterTime;
  inst->MaxOutUsed = inst->MaxOut;
  inst->MinOutUsed = inst->MinOut;
  inst->InvertUsed = inst->Invert;
}

// The start of a cyclic step: this step's control error, and a derivative filter state of before
// manual mode cleared, as it belongs to a history that no longer holds.
template <class Inst>
void BeginPidStep(Inst* inst) {
  inst->CurrentError = inst->SetValue - inst->ActValue;
  if (inst->InvertUsed) {
    inst->CurrentError = -inst->CurrentError;
  }
  if (!inst->Manual && inst->ManualOld) {
    inst->DerivativePart = 0.0F;
  }
}

// The end of a cyclic step: manual mode (unless held) puts out ManualOut within the band. Any
// non-zero Manual is TRUE; ManualActive is written as 0 or 1 all the same.
template <class Inst>
void EndPidStep(Inst* inst) {
  if (inst->Manual && !inst->Hold) {
    inst->ControllerOut = LimitTo(inst->ManualOut, inst->MinOutUsed, inst->MaxOutUsed);
  }
  inst->Out = inst->ControllerOut;
  inst->ManualActive = inst->Manual != 0;
  inst->ControlError = inst->CurrentError;
}

// Accepted sets that cannot do all the user asked for are taken with a warning.
template <class Inst>
DINT PidAcceptedCode(const Inst* inst) {
  const PIDParameters& used = inst->ParametersUsed;
  if (used.Gain == 0.0F) {
    return kWarnGainZero;
  }
  if (used.FilterTime < inst->CycleTime && used.DerivativeTime > 0.0F) {
    return kWarnDerivativeFilterTooShort;  // the PID step leaves the derivative part at 0
  }
  return 0;
}

// The limit direction of an automatic step and the preset edge. TRUE when the edge came: the
// caller then loads PresetValueUsed into its integral, and the limit direction, equal to the sign
// of the error, stops the step from integrating, so the integral part leaves this step equal to
// the preset value. The step after a preset integrates freely, whatever the downstream element
// reports.
template <class Inst>
bool TakePidPreset(Inst* inst) {
  inst->LimitDirection = inst->ExternalLimit;
  if (inst->PresetDone) {
    inst->LimitDirection = 0;
    inst->PresetDone = false;
  }
  if (!(inst->PresetIntegration && !inst->PresetIntegrationOld)) {
    return false;
  }
  inst->PresetValueUsed = inst->IntegrationPreset;
  inst->PresetDone = true;
  if (inst->CurrentError < 0.0F) {
    inst->LimitDirection = -1;
  } else if (inst->CurrentError > 0.0F) {
    inst->LimitDirection = 1;
  }
  return true;
}

// The edge memories of the integral preset and of manual mode, which TakePidPreset and
// BeginPidStep read.
template <class Inst>
void StorePidEdgeMemories(Inst* inst) {
  inst->PresetIntegrationOld = inst->PresetIntegration;
  inst->ManualOld = inst->Manual;
}

// R(s) = K (1 + (Ti + Tf) s + Ti (Td + Tf) s^2) / (Ti s + Ti Tf s^2), with Ti as taken over (not
// raised to one cycle); written as computed, so Ti = 0 publishes an all-zero denominator.
template <class Inst>
void WritePidModel(Inst* inst) {
  const PIDParameters& used = inst->ParametersUsed;
  const REAL k = used.Gain;
  const REAL ti = used.IntegrationTime;
  const REAL td = used.DerivativeTime;
  const REAL tf = used.FilterTime;
  if (k > 0.0F) {
    const REAL numerator[] = {k, k * (ti + tf), (k * ti) * (td + tf)};
    const REAL denominator[] = {0.0F, ti, ti * tf};
    PublishContinuous(inst->SystemReferenceRecord, numerator, denominator);
  } else {
    constexpr REAL kNone[6] = {};  // no system
    PublishContinuous(inst->SystemReferenceRecord, kNone, kNone);
  }
}

}  // namespace korvan
