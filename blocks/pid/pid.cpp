// KorvanPID: PID controller with automatic, hold and manual mode, integral preset, reversed
// control direction and an external limit; publishes its continuous transfer function.
// All arithmetic in REAL, except inside the PID step.
#include "blocks/limit.hpp"
#include "blocks/pid/pid_algorithm.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanPIDInstance;

// A value that is not a number fails the check of its own range. An infinite output limit is
// taken (no limit on that side: the step only compares with it); an infinite gain or time would
// make the parts and the published model NaN.
CodePair KorvanPID_CheckUpdateParameters(const Instance* inst) {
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
  return kAccepted;
}

// The controller parts and LimitState carry on: the new set acts from the next step.
void KorvanPID_UpdateParameters(Instance* inst) {
  inst->ParametersUsed.Gain = inst->Gain;
  inst->ParametersUsed.IntegrationTime = inst->IntegrationTime;
  inst->ParametersUsed.DerivativeTime = inst->DerivativeTime;
  inst->ParametersUsed.FilterTime = inst->FilterTime;
  inst->MaxOutUsed = inst->MaxOut;
  inst->MinOutUsed = inst->MinOut;
  inst->InvertUsed = inst->Invert;
  inst->AlgorithmStatus = kPidComputed;  // a stopped controller restarts with a new set
}

// Accepted sets that cannot do all the user asked for are taken with a warning.
DINT KorvanPID_AcceptedCode(const Instance* inst) {
  const PIDParameters& used = inst->ParametersUsed;
  if (used.Gain == 0.0F) {
    return kWarnGainZero;
  }
  if (used.FilterTime < inst->CycleTime && used.DerivativeTime > 0.0F) {
    return kWarnDerivativeFilterTooShort;  // the PID step leaves the derivative part at 0
  }
  return 0;
}

// Checks in the parameter path make these unreachable with a taken set; they cover the step's own
// checks. The controller stays stopped with output 0 until the next take-over.
void KorvanPID_PIDFunctionError(Instance* inst) {
  switch (inst->AlgorithmStatus) {
    case kPidSampleTimeNotPositive:
      SetError(inst, kErrPidSampleTime);
      break;
    case kPidGainNegative:
      SetError(inst, kErrPidGainNegative);
      break;
    case kPidIntegrationTimeNegative:
      SetError(inst, kErrPidIntegrationTimeNegative);
      break;
    case kPidDerivativeTimeNegative:
      SetError(inst, kErrPidDerivativeTimeNegative);
      break;
    case kPidFilterTimeNegative:
      SetError(inst, kErrPidFilterTimeNegative);
      break;
    case kPidLimitsCrossed:
      SetError(inst, kErrPidOutputLimits);
      break;
    default:
      break;
  }
  if (inst->AlgorithmStatus != kPidComputed) {
    inst->ControllerOut = 0.0F;
    inst->ProportionalPart = 0.0F;
    inst->IntegrationPart = 0.0F;
    inst->DerivativePart = 0.0F;
  }
}

void KorvanPID_AutomaticStep(Instance* inst) {
  inst->LimitDirection = inst->ExternalLimit;
  // The step after a preset integrates freely, whatever the downstream element reports.
  if (inst->PresetDone) {
    inst->LimitDirection = 0;
    inst->PresetDone = false;
  }
  if (inst->PresetIntegration && !inst->PresetIntegrationOld) {
    inst->PresetValueUsed = inst->IntegrationPreset;
    inst->PresetDone = true;
    inst->IntegrationPart = inst->PresetValueUsed;
    // A limit direction equal to the sign of the error stops the step from integrating, so the
    // integral part leaves this step equal to the preset value.
    if (inst->CurrentError < 0.0F) {
      inst->LimitDirection = -1;
    } else if (inst->CurrentError > 0.0F) {
      inst->LimitDirection = 1;
    }
  }
  REAL out = inst->ControllerOut;
  REAL proportional = inst->ProportionalPart;
  REAL integral = inst->IntegrationPart;
  REAL derivative = inst->DerivativePart;
  DINT limitState = inst->LimitState;
  inst->AlgorithmStatus =
      PID(&inst->ParametersUsed, inst->CurrentError, inst->PreviousError, inst->CycleTime,
          inst->MinOutUsed, inst->MaxOutUsed, inst->LimitDirection, &out, &proportional, &integral,
          &derivative, &limitState);
  // Errors near the REAL range on a fast cycle can take a part beyond it. An infinite
  // proportional part only saturates the output, but an infinite integral or derivative part is
  // memory that would make a later sum NaN: such a step is not taken.
  if (inst->AlgorithmStatus == kPidComputed && !AllFinite(integral, derivative)) {
    SetWarning(inst, kWarnInputNotFinite);
    return;
  }
  inst->ControllerOut = out;
  inst->ProportionalPart = proportional;
  inst->IntegrationPart = integral;
  inst->DerivativePart = derivative;
  inst->LimitState = limitState;
  KorvanPID_PIDFunctionError(inst);
}

// Whether this call runs the PID law: a positive gain, automatic mode and a law that computes.
bool AutomaticStepRuns(const Instance* inst) {
  return inst->ParametersUsed.Gain > 0.0F && !inst->Hold && !inst->Manual &&
         inst->AlgorithmStatus == kPidComputed;
}

// The control error in every mode (hold and manual keep its history current), ManualOut in
// manual mode, and IntegrationPreset on a preset edge that the automatic step takes. The error
// of two finite values can still overflow the REAL range.
Sample KorvanPID_Sample(const Instance* inst) {
  const bool manual = inst->Manual && !inst->Hold;
  const bool preset =
      inst->PresetIntegration && !inst->PresetIntegrationOld && AutomaticStepRuns(inst);
  return SampleOfValues(inst->SetValue - inst->ActValue, manual ? inst->ManualOut : 0.0F,
                        preset ? inst->IntegrationPreset : 0.0F);
}

void KorvanPID_CyclicCode(Instance* inst) {
  inst->CurrentError = inst->SetValue - inst->ActValue;
  if (inst->InvertUsed) {
    inst->CurrentError = -inst->CurrentError;
  }
  // The filter state of before manual mode belongs to an error history that no longer holds.
  if (!inst->Manual && inst->ManualOld) {
    inst->DerivativePart = 0.0F;
  }

  // Written as "not greater than 0" so that a gain that is not a number also yields 0.
  if (!(inst->ParametersUsed.Gain > 0.0F)) {
    inst->ControllerOut = 0.0F;
  } else if (inst->Hold || inst->Manual || inst->AlgorithmStatus != kPidComputed) {
    if (inst->AlgorithmStatus != kPidComputed) {
      inst->ControllerOut = 0.0F;
      inst->ProportionalPart = 0.0F;
      inst->IntegrationPart = 0.0F;
      inst->DerivativePart = 0.0F;
    }
  } else {
    KorvanPID_AutomaticStep(inst);
  }

  if (inst->Manual && !inst->Hold) {
    inst->ControllerOut = LimitTo(inst->ManualOut, inst->MinOutUsed, inst->MaxOutUsed);
  }
  inst->Out = inst->ControllerOut;
  // Any non-zero Manual is TRUE; the output is written as 0 or 1 all the same.
  inst->ManualActive = inst->Manual != 0;
  inst->ControlError = inst->CurrentError;
}

// R(s) = K (1 + (Ti + Tf) s + Ti (Td + Tf) s^2) / (Ti s + Ti Tf s^2), with Ti as taken over (not
// raised to one cycle); written as computed, so Ti = 0 publishes an all-zero denominator.
void KorvanPID_WriteSysRefPara(Instance* inst) {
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

// Stored at the end of every enabled call, whether or not the step ran: hold and manual mode keep
// the error history current, so the first automatic step differentiates one cycle's change.
void KorvanPID_StoreMemories(Instance* inst) {
  inst->PreviousError = inst->CurrentError;
  inst->PresetIntegrationOld = inst->PresetIntegration;
  inst->ManualOld = inst->Manual;
}

struct Pid {
  using Instance = KorvanPIDInstance;
  static constexpr auto CheckParameters = KorvanPID_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanPID_UpdateParameters;
  static constexpr auto AcceptedCode = KorvanPID_AcceptedCode;
  static constexpr auto SampleOf = KorvanPID_Sample;
  static constexpr BadSample kOnBadSample = BadSample::Hold;
  static constexpr auto CyclicCode = KorvanPID_CyclicCode;
  static constexpr auto WriteSysRefPara = KorvanPID_WriteSysRefPara;
  static constexpr auto StoreMemories = KorvanPID_StoreMemories;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan

extern "C" void KorvanPID(KorvanPIDInstance* inst) { korvan::RunVariantB<korvan::Pid>(inst); }
