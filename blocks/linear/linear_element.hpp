// What the fixed linear elements PT1, PT2, DT1 and DT2 share: a continuous system of order 1 or 2
// with gain K and one or two time constants, discretised at the cycle time, normalised in place
// and run by the state-space kernel. A lag puts K on s^0, a derivative element on s^1. The order
// follows from the record (two time constants or one), the kind from the block.
#pragma once

#include <cstddef>

#include "dsys/bilin.hpp"
#include "dsys/normalise.hpp"
#include "dsys/state_space.hpp"
#include "frame/status.hpp"
#include "frame/sysref.hpp"
#include "korvan.h"

namespace korvan {

// Outputs of a filter below 2^-23 in magnitude (the REAL epsilon) are put out as exactly 0, so
// that a decayed filter rests at 0 instead of creeping through tiny and subnormal values.
inline constexpr REAL kNegligible = KORVAN_NEGLIGIBLE;
static_assert(kNegligible == 0x1p-23F);

inline bool Negligible(REAL value) { return -kNegligible < value && value < kNegligible; }

inline REAL ZeroIfNegligible(REAL value) { return Negligible(value) ? 0.0F : value; }

enum class Element { Lag, Derivative };

// PT2 and DT2 have TimeConstant1 and TimeConstant2; PT1 and DT1 have TimeConstant.
template <class Inst>
concept TwoTimeConstants = requires(Inst* inst) {
  inst->TimeConstant2;
};

template <class Inst>
inline constexpr USINT kOrderOf = TwoTimeConstants<Inst> ? 2 : 1;

// A time constant is either 0 (no lag) or at least one cycle; a shorter one cannot be sampled.
inline bool TimeConstantInvalid(REAL timeConstant, REAL cycleTime) {
  return timeConstant < 0.0F || (0.0F < timeConstant && timeConstant < cycleTime);
}

// The first time constant is checked before the second.
template <class Inst>
CodePair CheckTimeConstants(const Inst* inst) {
  if constexpr (TwoTimeConstants<Inst>) {
    if (TimeConstantInvalid(inst->TimeConstant1, inst->CycleTime)) {
      return {kErrTimeConstant1Invalid, kWarnTimeConstant1Invalid};
    }
    if (TimeConstantInvalid(inst->TimeConstant2, inst->CycleTime)) {
      return {kErrTimeConstant2Invalid, kWarnTimeConstant2Invalid};
    }
  } else {
    if (TimeConstantInvalid(inst->TimeConstant, inst->CycleTime)) {
      return {kErrTimeConstant1Invalid, kWarnTimeConstant1Invalid};
    }
  }
  return kAccepted;
}

// The status of an accepted set: the gain test comes before the information codes.
template <class Inst>
DINT AcceptedTimeConstantCode(const Inst* inst) {
  if (inst->Gain == 0.0F) {
    return kWarnGainZero;
  }
  if constexpr (TwoTimeConstants<Inst>) {
    if (inst->TimeConstant1 == 0.0F) {
      return kInfoTimeConstant1Zero;
    }
    if (inst->TimeConstant2 == 0.0F) {
      return kInfoTimeConstant2Zero;
    }
  } else {
    if (inst->TimeConstant == 0.0F) {
      return kInfoTimeConstant1Zero;
    }
  }
  return 0;
}

// Takes the set over and builds the normalised coefficients. The state is left alone: after an
// update the filter continues from where it is. With K = 0 the arrays stay all zero and the
// normalised ones meaningless (0/0); the cyclic step does not use them then.
template <Element kind, class Inst>
void UpdateLinearElement(Inst* inst) {
  constexpr USINT kOrder = kOrderOf<Inst>;
  constexpr std::size_t kGainIndex = kind == Element::Lag ? 0 : 1;
  inst->GainUsed = inst->Gain;
  if constexpr (TwoTimeConstants<Inst>) {
    inst->TimeConstant1Used = inst->TimeConstant1;
    inst->TimeConstant2Used = inst->TimeConstant2;
  } else {
    inst->TimeConstantUsed = inst->TimeConstant;
  }
  if (inst->GainUsed != 0.0F) {
    // The other numerator elements keep the 0 of the last reset or of a K = 0 set.
    inst->ContNumerator[kGainIndex] = inst->GainUsed;
    inst->ContDenominator[0] = 1.0;
    if constexpr (TwoTimeConstants<Inst>) {
      // (1 + T1 s)(1 + T2 s): sum and product in REAL, as the published model has them.
      const REAL sum = inst->TimeConstant1Used + inst->TimeConstant2Used;
      const REAL product = inst->TimeConstant1Used * inst->TimeConstant2Used;
      inst->ContDenominator[1] = sum;
      inst->ContDenominator[2] = product;
    } else {
      inst->ContDenominator[1] = inst->TimeConstantUsed;
    }
  } else {
    for (std::size_t i = 0; i <= kOrder; ++i) {
      inst->ContNumerator[i] = 0.0;
      inst->ContDenominator[i] = 0.0;
    }
  }
  BiLin(kOrder, inst->CycleTime, inst->ContNumerator, inst->ContDenominator, inst->NormNumerator,
        inst->NormDenominator);
  inst->GainInverseValid = NormCoeffS(
      kOrder, inst->NormNumerator, inst->NormDenominator, inst->NormNumerator,
      inst->NormDenominator, inst->ContNumerator[0], inst->ContDenominator[0], &inst->GainInverse);
}

// Whether the filter runs, or the block is a pure gain (lag) or a difference quotient
// (derivative element): only with every time constant 0 does it not run. PT1 alone asks for a
// positive time constant rather than a non-zero one.
template <Element kind, class Inst>
bool FilterRuns(const Inst* inst) {
  if constexpr (TwoTimeConstants<Inst>) {
    return inst->TimeConstant1Used != 0.0F || inst->TimeConstant2Used != 0.0F;
  } else if constexpr (kind == Element::Lag) {
    return inst->TimeConstantUsed > 0.0F;
  } else {
    return inst->TimeConstantUsed != 0.0F;
  }
}

template <class Inst>
REAL FilterStep(Inst* inst) {
  const LREAL out = StateSpace(static_cast<LREAL>(inst->In), kOrderOf<Inst>, inst->NormNumerator,
                               inst->NormDenominator, inst->State);
  return ZeroIfNegligible(static_cast<REAL>(out));
}

// One step of PT1 or PT2. A preset edge places the filter in the steady state of OutPreset; with
// K = 0 no preset is possible and the edge memory waits, so that a preset held over an update to
// K != 0 takes place in the first step after it.
template <class Inst>
void LagCyclicCode(Inst* inst) {
  if (inst->GainUsed == 0.0F) {
    inst->Out = 0.0F;
    return;
  }
  if (inst->PresetOut && !inst->PresetOutOld) {
    inst->OutPresetUsed = inst->OutPreset;
    StateSpacePreset(static_cast<LREAL>(inst->OutPresetUsed), inst->GainInverse, kOrderOf<Inst>,
                     inst->NormNumerator, inst->NormDenominator, inst->State);
  }
  inst->PresetOutOld = inst->PresetOut;
  if (FilterRuns<Element::Lag>(inst)) {
    inst->Out = FilterStep(inst);
  } else {
    inst->Out = inst->GainUsed * inst->In;
  }
}

// One step of DT1 or DT2; without time constants the derivative is the difference quotient of
// two calls, product first and quotient last, in REAL.
template <class Inst>
void DerivativeCyclicCode(Inst* inst) {
  if (inst->GainUsed == 0.0F) {
    inst->Out = 0.0F;
  } else if (FilterRuns<Element::Derivative>(inst)) {
    inst->Out = FilterStep(inst);
  } else {
    inst->Out = (inst->GainUsed * (inst->In - inst->InOld)) / inst->CycleTime;
  }
}

// The published model is the continuous system as taken over: elements 0..n of the arrays.
template <class Inst>
void PublishLinearElement(Inst* inst) {
  PublishContinuous(inst->SystemReferenceRecord, inst->ContNumerator, inst->ContDenominator);
}

}  // namespace korvan
