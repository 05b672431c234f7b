// What the fixed linear elements PT1, PT2, DT1 and DT2 share: every operation. The checks of
// their time constants, the take-over of the continuous model K N(s) / D(s) of order 1 or 2 that
// each block's file states, its discretisation at the cycle time and normalisation, the cyclic
// step on the state-space kernel, and the published model; each block's traits are
// LinearElement with its record.
#pragma once

#include <cstddef>
#include <type_traits>

#include "blocks/preset.hpp"
#include "dsys/bilin.hpp"
#include "dsys/normalise.hpp"
#include "dsys/state_space.hpp"
#include "frame/contract.hpp"
#include "frame/operations.hpp"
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

// The order the record holds coefficients for: 1 for PT1 and DT1, 2 for PT2 and DT2.
template <class Inst>
inline constexpr USINT kOrderOf = static_cast<USINT>(std::extent_v<decltype(Inst::ContNumerator)> -
                                                     1);

// A first-order element has TimeConstant, a second-order one TimeConstant1 and TimeConstant2,
// each with the value in use.
template <class Inst>
concept FirstOrderTimes = kOrderOf<Inst>
== 1 && requires {
  { &Inst::TimeConstant } -> FieldOf<Inst, REAL>;
  { &Inst::TimeConstantUsed } -> FieldOf<Inst, REAL>;
};
template <class Inst>
concept SecondOrderTimes = kOrderOf<Inst>
== 2 && requires {
  { &Inst::TimeConstant1 } -> FieldOf<Inst, REAL>;
  { &Inst::TimeConstant2 } -> FieldOf<Inst, REAL>;
  { &Inst::TimeConstant1Used } -> FieldOf<Inst, REAL>;
  { &Inst::TimeConstant2Used } -> FieldOf<Inst, REAL>;
};

// The fields of a fixed linear element that the code below reads and writes.
template <class Inst>
concept LinearElementRecord = PublishingRecord<Inst> && LastGoodRecord<Inst> && requires {
  { &Inst::Gain } -> FieldOf<Inst, REAL>;
  { &Inst::GainUsed } -> FieldOf<Inst, REAL>;
  { &Inst::ContNumerator } -> FieldOf<Inst, LREAL[kOrderOf<Inst> + 1]>;
  { &Inst::ContDenominator } -> FieldOf<Inst, LREAL[kOrderOf<Inst> + 1]>;
  { &Inst::NormNumerator } -> FieldOf<Inst, LREAL[kOrderOf<Inst> + 1]>;
  { &Inst::NormDenominator } -> FieldOf<Inst, LREAL[kOrderOf<Inst> + 1]>;
  { &Inst::State } -> FieldOf<Inst, LREAL[2]>;
  { &Inst::GainInverse } -> FieldOf<Inst, LREAL>;
  { &Inst::GainInverseValid } -> FieldOf<Inst, BOOL>;
} &&(FirstOrderTimes<Inst> || SecondOrderTimes<Inst>);

// Whether the element has two time constants; the record's order says so.
template <class Inst>
inline constexpr bool kTwoTimeConstants = kOrderOf<Inst> == 2;

// A time constant is either 0 (no lag) or at least one cycle; a shorter one cannot be sampled,
// and one that is not a finite number would make every coefficient NaN.
inline bool TimeConstantInvalid(REAL timeConstant, REAL cycleTime) {
  return !AllFinite(timeConstant) || timeConstant < 0.0F ||
         (0.0F < timeConstant && timeConstant < cycleTime);
}

// The first time constant is checked before the second.
template <LinearElementRecord Inst>
CodePair CheckTimeConstants(const Inst* inst) {
  if constexpr (kTwoTimeConstants<Inst>) {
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

// Takes over the continuous model a block states, K N(s) / D(s) in ascending powers of s, and
// builds the normalised discrete coefficients from it. With K = 0 there is no system: every array
// is zero (normalising them would divide 0 by 0), and the cyclic step does not use them then.
// The state is left alone: after an update the filter continues from where it is.
template <LinearElementRecord Inst, std::size_t kLength>
void TakeContinuousModel(Inst* inst, const LREAL (&numerator)[kLength],
                         const LREAL (&denominator)[kLength]) {
  static_assert(kLength == std::extent_v<decltype(Inst::ContNumerator)>);
  constexpr USINT kOrder = kOrderOf<Inst>;
  const bool system = inst->GainUsed != 0.0F;
  for (std::size_t i = 0; i < kLength; ++i) {
    inst->ContNumerator[i] = system ? numerator[i] : 0.0;
    inst->ContDenominator[i] = system ? denominator[i] : 0.0;
    inst->NormNumerator[i] = 0.0;
    inst->NormDenominator[i] = 0.0;
  }
  if (!system) {
    inst->GainInverse = 0.0;
    inst->GainInverseValid = false;
    return;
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
template <Element kind, LinearElementRecord Inst>
bool FilterRuns(const Inst* inst) {
  if constexpr (kTwoTimeConstants<Inst>) {
    return inst->TimeConstant1Used != 0.0F || inst->TimeConstant2Used != 0.0F;
  } else if constexpr (kind == Element::Lag) {
    return inst->TimeConstantUsed > 0.0F;
  } else {
    return inst->TimeConstantUsed != 0.0F;
  }
}

template <LinearElementRecord Inst>
REAL FilterStep(Inst* inst) {
  const LREAL out = StateSpace(static_cast<LREAL>(inst->LastGoodIn), kOrderOf<Inst>,
                               inst->NormNumerator, inst->NormDenominator, inst->State);
  return ZeroIfNegligible(static_cast<REAL>(out));
}

// One step of PT1 or PT2. A preset edge places the filter in the steady state of OutPreset;
// with K = 0 no preset is possible and the edge memory waits, so that a preset held over an
// update to K != 0 takes place in the first step after it.
template <LinearElementRecord Inst>
void LagStep(Inst* inst) {
  if (inst->GainUsed == 0.0F) {
    inst->Out = 0.0F;
    return;
  }
  if (TakePresetEdge(inst)) {
    inst->OutPresetUsed = inst->OutPreset;
    StateSpacePreset(static_cast<LREAL>(inst->OutPresetUsed), inst->GainInverse, kOrderOf<Inst>,
                     inst->NormNumerator, inst->NormDenominator, inst->State);
  }
  if (FilterRuns<Element::Lag>(inst)) {
    inst->Out = FilterStep(inst);
  } else {
    inst->Out = inst->GainUsed * inst->LastGoodIn;
  }
}

// One step of DT1 or DT2; without time constants the derivative is the difference quotient of
// two calls, product first and quotient last, in REAL.
template <LinearElementRecord Inst>
void DerivativeStep(Inst* inst) {
  if (inst->GainUsed == 0.0F) {
    inst->Out = 0.0F;
  } else if (FilterRuns<Element::Derivative>(inst)) {
    inst->Out = FilterStep(inst);
  } else {
    inst->Out = (inst->GainUsed * (inst->LastGoodIn - inst->InOld)) / inst->CycleTime;
  }
}

// The operations of a fixed linear element, a lag (PT1, PT2) or a derivative element (DT1, DT2)
// of the record's order; each block's traits are these with its record.
template <LinearElementRecord Inst, Element kKind>
struct LinearElement {
  using Instance = Inst;
  static constexpr BadSample kOnBadSample = BadSample::LastGood;

  // The time constants, then the gain, which has no range of its own but must be a finite number
  // (a gain of 1e40 written from an LREAL arrives as infinity).
  static CodePair CheckUpdateParameters(const Inst* inst) {
    const CodePair timeConstants = CheckTimeConstants(inst);
    if (timeConstants.Error != 0) {
      return timeConstants;
    }
    if (!AllFinite(inst->Gain)) {
      return kParameterNotFinite;
    }
    // Two time constants so long that their sum or product (formed in REAL, as published) is not.
    if constexpr (kTwoTimeConstants<Inst>) {
      if (!AllFinite(inst->TimeConstant1 + inst->TimeConstant2,
                     inst->TimeConstant1 * inst->TimeConstant2)) {
        return kParameterNotFinite;
      }
    }
    return kAccepted;
  }

  // The gain and the time constants, and the model K N(s) / D(s) they give: N(s) = 1 for a lag,
  // s for a derivative element, whose normalisation then finds b0 = 0 (GainInverseValid FALSE,
  // GainInverse 0); D(s) = 1 + T s, or (1 + T1 s)(1 + T2 s) = 1 + (T1 + T2) s + T1 T2 s^2 with the
  // sum and the product in REAL, as the published model has them.
  static void UpdateParameters(Inst* inst) {
    inst->GainUsed = inst->Gain;
    // K N(s) in ascending powers of s.
    const LREAL k = inst->GainUsed;
    const LREAL n0 = kKind == Element::Lag ? k : 0.0;
    const LREAL n1 = kKind == Element::Lag ? 0.0 : k;
    if constexpr (kTwoTimeConstants<Inst>) {
      inst->TimeConstant1Used = inst->TimeConstant1;
      inst->TimeConstant2Used = inst->TimeConstant2;
      const REAL sum = inst->TimeConstant1Used + inst->TimeConstant2Used;
      const REAL product = inst->TimeConstant1Used * inst->TimeConstant2Used;
      TakeContinuousModel(inst, {n0, n1, 0.0}, {1.0, sum, product});
    } else {
      inst->TimeConstantUsed = inst->TimeConstant;
      const LREAL t = inst->TimeConstantUsed;
      TakeContinuousModel(inst, {n0, n1}, {1.0, t});
    }
  }

  // Gain 0 warns (the output stays 0) before the information codes: a time constant of 0 makes a
  // lag a pure gain or a first-order element, a derivative element a difference quotient or a
  // DT1; T1 = 0 is told before T2 = 0.
  static DINT AcceptedCode(const Inst* inst) {
    if (inst->Gain == 0.0F) {
      return kWarnGainZero;
    }
    if constexpr (kTwoTimeConstants<Inst>) {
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

  // A lag uses In, and OutPreset on a preset edge that it takes (with K = 0 the edge waits); a
  // derivative element has no preset, as its static gain is 0, and uses In alone.
  static Sample SampleOf(const Inst* inst) {
    if constexpr (kKind == Element::Lag) {
      return SampleWithPreset(inst, inst->In, inst->GainUsed != 0.0F);
    } else {
      return SampleOfValues(inst->In);
    }
  }

  static void CyclicCode(Inst* inst) {
    if constexpr (kKind == Element::Lag) {
      LagStep(inst);
    } else {
      DerivativeStep(inst);
    }
  }

  // The published model is the continuous system as taken over: elements 0..n of the arrays, or
  // all zero for K = 0.
  static void WriteSysRefPara(Inst* inst) {
    PublishContinuous(inst->SystemReferenceRecord, inst->ContNumerator, inst->ContDenominator);
  }

  // A derivative element's edge memory, stored also while no valid set runs: the input of this
  // call as the difference quotient of the next one takes it.
  static void StoreMemories(Inst* inst) {
    if constexpr (kKind == Element::Derivative) {
      inst->InOld = inst->LastGoodIn;
    }
  }

  static constexpr auto ResetInternalData = ClearInternals<Inst>;
};

}  // namespace korvan
