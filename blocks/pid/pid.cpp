// KorvanPID: PID controller with automatic, hold and manual mode, integral preset, reversed
// control direction and an external limit; publishes its continuous transfer function.
// All arithmetic in REAL, except inside the PID step.
#include "dsys/arithmetic.hpp"

#include "blocks/pid/pid_algorithm.hpp"
#include "blocks/pid/pid_block.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

using Instance = KorvanPIDInstance;

// The code with which each result of the PID law but kPidComputed stops the controller. Checks in
// the parameter path make them unreachable with a taken set; they cover the step's own checks.
struct LawResultCode {
  DINT result;
  DINT code;
};
constexpr LawResultCode kLawResultCodes[] = {
    {kPidSampleTimeNotPositive, kErrPidSampleTime},
    {kPidGainNegative, kErrPidGainNegative},
    {kPidIntegrationTimeNegative, kErrPidIntegrationTimeNegative},
    {kPidDerivativeTimeNegative, kErrPidDerivativeTimeNegative},
    {kPidFilterTimeNegative, kErrPidFilterTimeNegative},
    {kPidLimitsCrossed, kErrPidOutputLimits},
};

// A stopped controller puts out 0 and keeps no parts.
void ClearControllerOutputs(Instance* inst) {
  inst->ControllerOut = 0.0F;
  inst->ProportionalPart = 0.0F;
  inst->IntegrationPart = 0.0F;
  inst->DerivativePart = 0.0F;
}

// The controller stays stopped with output 0 until the next take-over.
void KorvanPID_PIDFunctionError(Instance* inst) {
  if (inst->AlgorithmStatus == kPidComputed) {
    return;
  }
  for (const LawResultCode& entry : kLawResultCodes) {
    if (entry.result == inst->AlgorithmStatus) {
      SetError(inst, entry.code);
    }
  }
  ClearControllerOutputs(inst);
}

void KorvanPID_AutomaticStep(Instance* inst) {
  if (TakePidPreset(inst)) {
    inst->IntegrationPart = inst->PresetValueUsed;
  }
  // The filter's constants of the set in use at this cycle time: computed anew after a take-over
  // of the parameters, or of a cycle time without them.
  if (inst->DerivativeCycleTime != inst->CycleTime) {
    const DerivativeFilter filter = DerivativeFilterOf(&inst->ParametersUsed, inst->CycleTime);
    inst->DerivativePole = filter.Pole;
    inst->DerivativeGain = filter.Gain;
    inst->DerivativeCycleTime = inst->CycleTime;
  }
  const DerivativeFilter filter{inst->DerivativePole, inst->DerivativeGain};
  REAL out = inst->ControllerOut;
  REAL proportional = inst->ProportionalPart;
  REAL integral = inst->IntegrationPart;
  REAL derivative = inst->DerivativePart;
  DINT limitState = inst->LimitState;
  inst->AlgorithmStatus =
      PIDWithFilter(&inst->ParametersUsed, &filter, inst->CurrentError, inst->PreviousError,
                    inst->CycleTime, inst->MinOutUsed, inst->MaxOutUsed, inst->LimitDirection, &out,
                    &proportional, &integral, &derivative, &limitState);
  // Errors near the REAL range on a fast cycle can take a part beyond it. An infinite
  // proportional part only saturates the output, but an infinite integral or derivative part is
  // memory that would make a later sum NaN: such a step is not taken.
  if (inst->AlgorithmStatus == kPidComputed && !AllFinite(integral, derivative)) {
    ShowBadSample(inst);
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

struct PID {
  using Instance = KorvanPIDInstance;
  static constexpr auto CheckUpdateParameters = CheckPidParameters<Instance>;

  // The controller parts and LimitState carry on: the new set acts from the next step.
  static void UpdateParameters(Instance* inst) {
    TakePidSet(inst);
    inst->AlgorithmStatus = kPidComputed;  // a stopped controller restarts with a new set
    inst->DerivativeCycleTime = 0.0F;      // the filter's constants are the new set's
  }

  static constexpr auto AcceptedCode = PidAcceptedCode<Instance>;
  static constexpr BadSample kOnBadSample = BadSample::Hold;

  // The control error in every mode (hold and manual keep its history current), ManualOut in
  // manual mode, and IntegrationPreset on a preset edge that the automatic step takes. The error
  // of two finite values can still overflow the REAL range.
  static Sample SampleOf(const Instance* inst) {
    const bool manual = inst->Manual && !inst->Hold;
    const bool preset =
        inst->PresetIntegration && !inst->PresetIntegrationOld && AutomaticStepRuns(inst);
    return SampleOfValues(inst->SetValue - inst->ActValue, manual ? inst->ManualOut : 0.0F,
                          preset ? inst->IntegrationPreset : 0.0F);
  }

  static void CyclicCode(Instance* inst) {
    BeginPidStep(inst);
    // Written as "not greater than 0" so that a gain that is not a number also yields 0.
    if (!(inst->ParametersUsed.Gain > 0.0F)) {
      inst->ControllerOut = 0.0F;
    } else if (inst->Hold || inst->Manual || inst->AlgorithmStatus != kPidComputed) {
      if (inst->AlgorithmStatus != kPidComputed) {
        ClearControllerOutputs(inst);
      }
    } else {
      KorvanPID_AutomaticStep(inst);
    }
    EndPidStep(inst);
  }

  static constexpr auto WriteSysRefPara = WritePidModel<Instance>;

  // Stored at the end of every enabled call, whether or not the step ran: hold and manual mode keep
  // the error history current, so the first automatic step differentiates one cycle's change.
  static void StoreMemories(Instance* inst) {
    inst->PreviousError = inst->CurrentError;
    StorePidEdgeMemories(inst);
  }

  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanPID(KorvanPIDInstance* inst) {
  korvan::RunVariantB<korvan::blocks::PID>(inst);
}
