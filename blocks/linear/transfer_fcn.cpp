// KorvanTransferFcn: a general transfer function of order up to 5, given as six numerator and six
// denominator coefficients in s (continuous, discretised with the bilinear substitution at the
// task cycle time) or in z (discrete, the task cycle as sample time). The order is the highest
// denominator coefficient that is not negligible against the polynomial's size at the cycle's
// frequency scale; the filter runs in LREAL on the state-space kernel.
#include "dsys/arithmetic.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "blocks/linear/linear_element.hpp"
#include "dsys/bilin.hpp"
#include "dsys/normalise.hpp"
#include "dsys/state_space.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

using Instance = KorvanTransferFcnInstance;

constexpr USINT kMaxOrder = KORVAN_MAX_ORDER;
constexpr int kCoefficients = kMaxOrder + 1;

constexpr LREAL kLargestState = std::numeric_limits<LREAL>::max();

// An infinity, told by its bits: where floating-point arithmetic runs in software, the
// comparisons that std::isinf makes are library calls.
template <class Float>
bool IsInfinite(Float value) {
  using Bits =
      std::conditional_t<sizeof(Float) == sizeof(std::uint64_t), std::uint64_t, std::uint32_t>;
  static_assert(sizeof(Bits) == sizeof(Float));
  constexpr Bits kMagnitude = ~(Bits{1} << (sizeof(Bits) * 8 - 1));
  constexpr Bits kInfinity = std::bit_cast<Bits>(std::numeric_limits<Float>::infinity());
  return (std::bit_cast<Bits>(value) & kMagnitude) == kInfinity;
}

constexpr DINT kContinuous = 0;
constexpr DINT kDiscrete = 1;

// Only a denominator of zeros has no transfer function: the filter runs in LREAL, where REAL
// coefficients of any size keep their ratios, so a small one is a matter of units.
BOOL KorvanTransferFcn_DenomCoeffInvalid(const REAL* denominator) {
  for (int i = 0; i < kCoefficients; ++i) {
    if (denominator[i] != 0.0F) {
      return false;
    }
  }
  return true;
}

bool CoefficientsFinite(const REAL* coefficients) {
  for (int i = 0; i < kCoefficients; ++i) {
    if (!std::isfinite(coefficients[i])) {
      return false;
    }
  }
  return true;
}

// The cycle's frequency scale. In s, 2/T: the bilinear substitution weighs the powers of s
// against each other there (every discrete coefficient is a sum of the c_k 2^k T^(n-k) =
// T^n c_k (2/T)^k). In z, 1: the unit circle.
LREAL CycleScale(bool continuous, REAL cycleTime) {
  return continuous ? 2.0 / static_cast<LREAL>(cycleTime) : 1.0;
}

// The terms |c_k| x^k, k = 0 ... order: the size of each power at the frequency x.
void Terms(const REAL* coefficients, USINT order, LREAL x, LREAL* terms) {
  LREAL power = 1.0;
  for (int k = 0; k <= order; ++k) {
    terms[k] = std::fabs(static_cast<LREAL>(coefficients[k])) * power;
    power *= x;
  }
}

LREAL Largest(const LREAL* terms, int from, int to) {
  LREAL largest = 0.0;
  for (int k = from; k <= to; ++k) {
    largest = std::fmax(largest, terms[k]);
  }
  return largest;
}

// The top coefficients act at the cycle's scale, where a term counts as zero below 2^-22 of the
// largest: four half-ulps of REAL, less than the rounding that the REAL coefficients carry
// already. Relative, so that the same polynomial in other units or with another leading factor
// gives the same decision.
constexpr LREAL kRelativelyNegligible = 0x1p-22;

bool RelativelyNegligible(LREAL term, LREAL largest) {
  return term == 0.0 || term < kRelativelyNegligible * largest;
}

// The highest index whose denominator term is not negligible against the largest one at the
// cycle's scale, 0 for a denominator of zeros; the bound keeps the index in the array whatever
// the coefficients are.
USINT SystemOrder(const REAL* denominator, bool continuous, REAL cycleTime) {
  LREAL terms[kCoefficients];
  Terms(denominator, kMaxOrder, CycleScale(continuous, cycleTime), terms);
  const LREAL largest = Largest(terms, 0, kMaxOrder);
  USINT order = kMaxOrder;
  while (order > 0 && RelativelyNegligible(terms[order], largest)) {
    --order;
  }
  return order;
}

// The constant coefficient acts at low frequencies. The lowest the filter resolves is 2^-52 of
// the cycle's scale, for the discretisation and the kernel run in LREAL: there the bilinear
// substitution puts z one LREAL step from 1 (in z, a root that far from 0 is one step from it).
constexpr LREAL kLowestResolved = 0x1p-52;

// A polynomial whose constant term does not outweigh its other terms even at that frequency has
// a root at the origin to the precision the filter is computed in.
bool RootAtOrigin(const REAL* coefficients, USINT order, LREAL cycleScale) {
  LREAL terms[kCoefficients];
  Terms(coefficients, order, kLowestResolved * cycleScale, terms);
  return terms[0] <= Largest(terms, 1, order);
}

// Both polynomials vanish at the origin: the system has a common factor s (or z), a pole the
// filter would carry unseen. Numerator elements above the order take no part.
bool NoConstantCoefficient(const Instance* inst) {
  const bool continuous = inst->SystemType == kContinuous;
  const USINT order = SystemOrder(inst->Denominator, continuous, inst->CycleTime);
  const LREAL scale = CycleScale(continuous, inst->CycleTime);
  return RootAtOrigin(inst->Numerator, order, scale) &&
         RootAtOrigin(inst->Denominator, order, scale);
}

// A continuous denominator with a root at or next to s = 2/T makes the leading discrete
// coefficient vanish against the others, and the normalisation would divide by little more than
// rounding: a pole far outside the unit circle, or infinities and NaN in the state for good. The
// root is judged at the REAL precision of the coefficients that place it, for a root at 2/T
// cannot be written closer than that. The coefficients are computed exactly as the take-over
// will compute them.
bool LeadingDiscreteCoeffNegligible(const Instance* inst) {
  const USINT order = SystemOrder(inst->Denominator, true, inst->CycleTime);
  LREAL numerator[kCoefficients];
  LREAL denominator[kCoefficients];
  for (int i = 0; i < kCoefficients; ++i) {
    numerator[i] = inst->Numerator[i];
    denominator[i] = inst->Denominator[i];
  }
  LREAL discreteNumerator[kCoefficients];
  LREAL discreteDenominator[kCoefficients];
  BiLin(order, inst->CycleTime, numerator, denominator, discreteNumerator, discreteDenominator);
  LREAL largest = 0.0;
  for (int j = 0; j <= order; ++j) {
    largest = std::fmax(largest, std::fabs(discreteDenominator[j]));
  }
  const LREAL leading = std::fabs(discreteDenominator[order]);
  return !std::isfinite(largest) || !std::isfinite(leading) ||
         RelativelyNegligible(leading, largest);
}

// The order of the filter that runs. A take-over keeps it within 0 ... 5; the bound keeps a
// record that was not zero-filled inside its arrays too.
USINT RunningOrder(const Instance* inst) {
  return inst->Order < kMaxOrder ? inst->Order : kMaxOrder;
}

struct TransferFcn {
  using Instance = KorvanTransferFcnInstance;

  // A NaN or an infinity in the denominator makes it as unusable as the other refusals of that
  // code; the numerator has no check of its own and takes the general code. Elements above the
  // order count too: they are published to the model's consumers.
  static CodePair CheckUpdateParameters(const Instance* inst) {
    if (inst->SystemType != kContinuous && inst->SystemType != kDiscrete) {
      return {kErrModeInvalid, kWarnModeInvalid};
    }
    if (!CoefficientsFinite(inst->Numerator)) {
      return kParameterNotFinite;
    }
    if (!CoefficientsFinite(inst->Denominator)) {
      return {kErrDenominatorNegligible, kWarnDenominatorNegligible};
    }
    if (NoConstantCoefficient(inst)) {
      return {kErrNoConstantCoefficient, kWarnNoConstantCoefficient};
    }
    if (KorvanTransferFcn_DenomCoeffInvalid(inst->Denominator)) {
      return {kErrDenominatorNegligible, kWarnDenominatorNegligible};
    }
    if (inst->SystemType == kContinuous && LeadingDiscreteCoeffNegligible(inst)) {
      return {kErrDenominatorNegligible, kWarnDenominatorNegligible};
    }
    return kAccepted;
  }

  // The state is left alone: after an update the kernel continues from it with the new
  // coefficients, and the new order if it changed.
  static void UpdateParameters(Instance* inst) {
    inst->SystemTypeUsed = inst->SystemType;
    for (int i = 0; i < kCoefficients; ++i) {
      inst->NumeratorUsed[i] = inst->Numerator[i];
      inst->DenominatorUsed[i] = inst->Denominator[i];
    }
    inst->Order =
        SystemOrder(inst->Denominator, inst->SystemTypeUsed == kContinuous, inst->CycleTime);
    if (inst->SystemTypeUsed == kContinuous) {
      BiLin(inst->Order, inst->CycleTime, inst->NumeratorUsed, inst->DenominatorUsed,
            inst->NormNumerator, inst->NormDenominator);
      inst->GainInverseValid =
          NormCoeffS(inst->Order, inst->NormNumerator, inst->NormDenominator, inst->NormNumerator,
                     inst->NormDenominator, inst->NumeratorUsed[0], inst->DenominatorUsed[0],
                     &inst->GainInverse);
    } else {
      inst->GainInverseValid =
          NormCoeffZ(inst->Order, inst->NumeratorUsed, inst->DenominatorUsed, inst->NormNumerator,
                     inst->NormDenominator, &inst->GainInverse);
    }
  }

  // A system without static gain runs, but cannot be preset to anything but 0.
  static DINT AcceptedCode(const Instance* inst) {
    return inst->GainInverseValid ? 0 : kWarnNoStaticGain;
  }

  static constexpr BadSample kOnBadSample = BadSample::LastGood;

  // In, and OutPreset on a preset edge.
  static Sample SampleOf(const Instance* inst) { return SampleWithPreset(inst, inst->In); }

  // A preset acts in the cycle of its edge. Without a static gain the only steady state is output
  // 0: the state is reset to it, with a warning when another output was asked for (raised only
  // over a status of 0, so that it hides no other code), and a preset to 0 clears that warning.
  static void CyclicCode(Instance* inst) {
    const USINT order = RunningOrder(inst);
    if (TakePresetEdge(inst)) {
      inst->OutPresetUsed = inst->OutPreset;
      inst->PresetPending = true;
    }
    if (inst->PresetPending) {
      if (inst->GainInverseValid) {
        StateSpacePreset(static_cast<LREAL>(inst->OutPresetUsed), inst->GainInverse, order,
                         inst->NormNumerator, inst->NormDenominator, inst->State);
      } else {
        if (inst->OutPresetUsed != 0.0F && inst->StatusCode == 0) {
          SetWarning(inst, kWarnNoStaticGain);
        }
        if (inst->OutPresetUsed == 0.0F && inst->StatusCode == kWarnNoStaticGain) {
          inst->StatusCode = 0;
        }
        StateSpaceReset(static_cast<LREAL>(inst->LastGoodIn), order, inst->NormNumerator,
                        inst->NormDenominator, inst->State);
      }
      inst->PresetPending = false;
    }
    const LREAL out = StateSpace(static_cast<LREAL>(inst->LastGoodIn), order, inst->NormNumerator,
                                 inst->NormDenominator, inst->State);
    // An unstable filter grows without bound. Its output leaves the REAL range first; its state
    // stops at the largest LREAL, for two infinities of opposite sign in one sum of the next step
    // would make it NaN for good.
    for (int i = 0; i < order; ++i) {
      if (IsInfinite(inst->State[i])) [[unlikely]] {
        inst->State[i] = std::copysign(kLargestState, inst->State[i]);
      }
    }
    // Beyond the REAL range the output is an infinity: a warning says so for as long as it lasts,
    // and back in range the status of the take-over returns.
    const REAL narrowed = static_cast<REAL>(out);
    if (IsInfinite(narrowed)) [[unlikely]] {
      SetWarning(inst, kWarnOutputOutOfRange);
    } else if (inst->StatusCode == kWarnOutputOutOfRange) [[unlikely]] {
      SetWarning(inst, AcceptedCode(inst));
    }
    inst->Out = ZeroIfNegligible(narrowed);
  }

  // The model as taken over, not the inputs as they stand now: a write that a lock held back
  // would otherwise publish inputs changed since. Narrowing the widened REAL gives it exactly.
  static void WriteSysRefPara(Instance* inst) {
    SystemReferenceRecordType& record = inst->SystemReferenceRecord;
    StoreShared(record.SampleTime, inst->SystemTypeUsed != kContinuous ? inst->CycleTime : 0.0F);
    for (int i = 0; i < kCoefficients; ++i) {
      StoreShared(record.Numerator[i], static_cast<REAL>(inst->NumeratorUsed[i]));
    }
    for (int i = 0; i < kCoefficients; ++i) {
      StoreShared(record.Denominator[i], static_cast<REAL>(inst->DenominatorUsed[i]));
    }
  }

  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;

  // Everything internal except NumeratorUsed and DenominatorUsed, which every take-over rewrites,
  // and the consumer's Lock.
  static void ResetInternalData(Instance* inst) {
    ZeroSpan(&inst->CycleTime, &inst->NumeratorUsed);
    ClearInternalsAndRecordFrom(inst, &inst->SystemTypeUsed);
  }
};

// The reset skips the two arrays by spans: they must lie together between CycleTime and
// SystemTypeUsed.
static_assert(offsetof(Instance, CycleTime) < offsetof(Instance, NumeratorUsed) &&
              offsetof(Instance, NumeratorUsed) + sizeof(Instance::NumeratorUsed) ==
                  offsetof(Instance, DenominatorUsed) &&
              offsetof(Instance, DenominatorUsed) + sizeof(Instance::DenominatorUsed) ==
                  offsetof(Instance, SystemTypeUsed) &&
              offsetof(Instance, SystemTypeUsed) < offsetof(Instance, SystemReferenceRecord));

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanTransferFcn(KorvanTransferFcnInstance* inst) {
  korvan::RunVariantB<korvan::blocks::TransferFcn>(inst);
}
