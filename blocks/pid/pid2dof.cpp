// KorvanPID2DOF: PID controller with set-point weights on the proportional and the derivative
// part, feed-forward, a dead band on the integral and bumpless parameter changes; the modes of
// KorvanPID. The integral is summed in LREAL, so that no increment below half a REAL ulp of a
// large integral is lost; the parts and the output are REAL, as in KorvanPID. The constants of
// the law are formed once per take-over and cycle time, not in every step.
#include "dsys/arithmetic.hpp"

#include "blocks/pid/pid_algorithm.hpp"
#include "blocks/pid/pid_block.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

using Instance = KorvanPID2DOFInstance;

// A weight is a share of the set point: outside [0, 1] it would amplify or reverse it.
bool IsWeight(REAL weight) { return weight >= 0.0F && weight <= 1.0F; }

// The signal a part acts on, weight x SetValue - ActValue, reversed with Invert. With the weight 1
// it is the control error, bit for bit.
REAL WeightedError(const Instance* inst, REAL weight, REAL setValue, REAL actValue) {
  const REAL error = weight * setValue - actValue;
  return inst->InvertUsed ? -error : error;
}

REAL ProportionalPartOf(const Instance* inst, REAL setValue, REAL actValue) {
  return WeightedError(inst, inst->ProportionalWeightUsed, setValue, actValue) *
         inst->ParametersUsed.Gain;
}

// A change of the gain or of the weights moves the proportional part; the integral takes up the
// difference at the last step's values, so that Out goes on from where it was. Only a running
// automatic controller with integral action has an output to go on from and a part to take it.
bool TakesOverBumpless(const Instance* inst) {
  return inst->ParametersValid && inst->ParametersUsed.Gain > 0.0F && inst->Gain > 0.0F &&
         inst->IntegrationTime > 0.0F && !inst->Manual && !inst->ManualOld && !inst->Hold;
}

// The law's constants of the set in use at this cycle time. An integral time shorter than one
// cycle is raised to one cycle; 0 stays 0 (no integral).
void FormLawConstants(Instance* inst) {
  const REAL t = inst->CycleTime;
  const REAL ti = inst->ParametersUsed.IntegrationTime;
  const REAL effectiveTi = (0.0F < ti && ti < t) ? t : ti;
  inst->IntegralGain = effectiveTi > 0.0F ? (t / effectiveTi) * inst->ParametersUsed.Gain : 0.0F;
  const DerivativeFilter filter = DerivativeFilterOf(&inst->ParametersUsed, t);
  inst->DerivativePole = filter.Pole;
  inst->DerivativeGain = filter.Gain;
  inst->ConstantsCycleTime = t;
}

// Whether this call runs the PID law: a positive gain and automatic mode.
bool AutomaticStepRuns(const Instance* inst) {
  return inst->ParametersUsed.Gain > 0.0F && !inst->Hold && !inst->Manual;
}

void KorvanPID2DOF_AutomaticStep(Instance* inst) {
  // A cycle time taken with a set that was refused is in use with the old set.
  if (inst->ConstantsCycleTime != inst->CycleTime) {
    FormLawConstants(inst);
  }
  LREAL integral = inst->IntegralState;
  if (TakePidPreset(inst)) {
    integral = inst->PresetValueUsed;
  }
  const REAL error = inst->CurrentError;
  const REAL proportional = ProportionalPartOf(inst, inst->SetValue, inst->ActValue);

  // Inside the dead band the integral stands still; outside it integrates the whole error.
  const bool inDeadBand = (error < 0.0F ? -error : error) < inst->ErrorDeadBandUsed;
  if (!inDeadBand && !IntegrationBlocked(error, inst->LimitDirection, inst->LimitState)) {
    if (inst->ParametersUsed.IntegrationTime > 0.0F) {
      integral += static_cast<LREAL>(inst->IntegralGain) * error;  // exact: two REAL factors
    } else {
      integral = 0.0;
    }
  }

  REAL derivative = 0.0F;
  if (inst->DerivativePole != 0.0) {  // a pole of a filter of one cycle or more is >= exp(-1)
    const REAL c = inst->DerivativeWeightUsed;
    const REAL change = WeightedError(inst, c, inst->SetValue, inst->ActValue) -
                        WeightedError(inst, c, inst->PreviousSetValue, inst->PreviousActValue);
    derivative = static_cast<REAL>(static_cast<LREAL>(inst->DerivativeGain * change) +
                                   static_cast<LREAL>(inst->DerivativePart) * inst->DerivativePole);
  }

  // A part beyond the REAL range is memory that would make a later sum NaN: such a step is not
  // taken. An infinite proportional part or feed-forward only saturates the output.
  const REAL integrationPart = static_cast<REAL>(integral);
  if (!AllFinite(integrationPart, derivative)) {
    ShowBadSample(inst);
    return;
  }
  const REAL u = ((proportional + integrationPart) + derivative) + inst->FeedForward;
  if (u <= inst->MinOutUsed) {
    inst->ControllerOut = inst->MinOutUsed;
    inst->LimitState = kAtLowerLimit;
  } else if (u >= inst->MaxOutUsed) {
    inst->ControllerOut = inst->MaxOutUsed;
    inst->LimitState = kAtUpperLimit;
  } else {
    inst->ControllerOut = u;
    inst->LimitState = kWithinLimits;
  }
  inst->ProportionalPart = proportional;
  inst->IntegralState = integral;
  inst->IntegrationPart = integrationPart;
  inst->DerivativePart = derivative;
}

struct PID2DOF {
  using Instance = KorvanPID2DOFInstance;

  // The PID's checks first, then the block's own, in the order of the record.
  static CodePair CheckUpdateParameters(const Instance* inst) {
    const CodePair pid = CheckPidParameters(inst);
    if (pid.Error != 0) {
      return pid;
    }
    if (!IsWeight(inst->ProportionalWeight)) {
      return {kErrProportionalWeightInvalid, kWarnProportionalWeightInvalid};
    }
    if (!IsWeight(inst->DerivativeWeight)) {
      return {kErrDerivativeWeightInvalid, kWarnDerivativeWeightInvalid};
    }
    if (!AllFinite(inst->ErrorDeadBand) || inst->ErrorDeadBand < 0.0F) {
      return {kErrErrorDeadBandNegative, kWarnErrorDeadBandNegative};
    }
    return kAccepted;
  }

  // The controller parts and LimitState carry on: the new set acts from the next step. The outputs
  // are the steps' alone, so that a take-over in a call whose sample is held changes none of them:
  // the proportional parts of both sets are formed here, at the last step's values.
  static void UpdateParameters(Instance* inst) {
    const bool bumpless = TakesOverBumpless(inst);
    const REAL proportionalBefore =
        bumpless ? ProportionalPartOf(inst, inst->PreviousSetValue, inst->PreviousActValue) : 0.0F;
    TakePidSet(inst);
    inst->ProportionalWeightUsed = inst->ProportionalWeight;
    inst->DerivativeWeightUsed = inst->DerivativeWeight;
    inst->ErrorDeadBandUsed = inst->ErrorDeadBand;
    FormLawConstants(inst);
    if (bumpless) {
      // A proportional part beyond the REAL range (a huge gain) leaves no difference to take up.
      const REAL proportional =
          ProportionalPartOf(inst, inst->PreviousSetValue, inst->PreviousActValue);
      const LREAL integral =
          inst->IntegralState + (static_cast<LREAL>(proportionalBefore) - proportional);
      if (AllFinite(static_cast<REAL>(integral))) {
        inst->IntegralState = integral;
      }
    }
  }

  static constexpr auto AcceptedCode = PidAcceptedCode<Instance>;
  static constexpr BadSample kOnBadSample = BadSample::Hold;

  // The control error in every mode (hold and manual keep the history current), FeedForward when
  // the law runs, ManualOut in manual mode, and IntegrationPreset on a preset edge that the
  // automatic step takes. The error of two finite values can still overflow the REAL range; the
  // weighted signals of a finite error cannot, as a weight is at most 1.
  static Sample SampleOf(const Instance* inst) {
    const bool manual = inst->Manual && !inst->Hold;
    const bool automatic = AutomaticStepRuns(inst);
    const bool preset = inst->PresetIntegration && !inst->PresetIntegrationOld && automatic;
    return SampleOfValues(inst->SetValue - inst->ActValue, automatic ? inst->FeedForward : 0.0F,
                          manual ? inst->ManualOut : 0.0F, preset ? inst->IntegrationPreset : 0.0F);
  }

  static void CyclicCode(Instance* inst) {
    // The first step after enabling sees the whole control error as a step, as KorvanPID's does,
    // and no more: differentiated from c r - r, a weighted derivative would otherwise kick with the
    // whole measurement. It is the first step that takes a sample, not the take-over, whose
    // SetValue may be bad.
    if (!inst->HistoryStarted) {
      inst->PreviousSetValue = inst->SetValue;
      inst->PreviousActValue = inst->SetValue;
      inst->HistoryStarted = true;
    }
    BeginPidStep(inst);
    // Written as "not greater than 0" so that a gain that is not a number also yields 0.
    if (!(inst->ParametersUsed.Gain > 0.0F)) {
      inst->ControllerOut = 0.0F;
    } else if (!inst->Hold && !inst->Manual) {
      KorvanPID2DOF_AutomaticStep(inst);
    }
    EndPidStep(inst);
  }

  static constexpr auto WriteSysRefPara = WritePidModel<Instance>;

  // Stored at the end of every enabled call that takes its sample, whether or not the law ran, so
  // that the first automatic step after hold or manual mode differentiates one cycle's change.
  // Without a valid set no sample is looked at, and the take-over starts the history.
  static void StoreMemories(Instance* inst) {
    if (inst->ParametersValid) {
      inst->PreviousSetValue = inst->SetValue;
      inst->PreviousActValue = inst->ActValue;
    }
    StorePidEdgeMemories(inst);
  }

  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanPID2DOF(KorvanPID2DOFInstance* inst) {
  korvan::RunVariantB<korvan::blocks::PID2DOF>(inst);
}
