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

#include "blocks/linear/linear_element.hpp"
#include "dsys/bilin.hpp"
#include "dsys/normalise.hpp"
#include "dsys/state_space.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanTransferFcnInstance;

constexpr USINT kMaxOrder = KORVAN_MAX_ORDER;
constexpr int kCoefficients = kMaxOrder + 1;

constexpr LREAL kLargestState = std::numeric_limits<LREAL>::max();

// An infinity, told by its bits: where LREAL arithmetic runs in software, the comparisons that
// std::isinf makes are library calls, five per step.
bool IsInfinite(LREAL value) {
  constexpr std::uint64_t kMagnitude = ~(std::uint64_t{1} << 63);
  constexpr std::uint64_t kInfinity = 0x7FF0000000000000U;
  return (std::bit_cast<std::uint64_t>(value) & kMagnitude) == kInfinity;
}

constexpr DINT kContinuous = 0;
constexpr DINT kDiscrete = 1;

// A coefficient counts when its magnitude is at least 2^-23; a NaN does not count.
bool Counts(REAL coefficient) { return coefficient <= -kNegligible || coefficient >= kNegligible; }

BOOL KorvanTransferFcn_DenomCoeffInvalid(const REAL* denominator) {
  for (int i = 0; i < kCoefficients; ++i) {
    if (Counts(denominator[i])) {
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

// Within a polynomial a term counts as zero below 2^-22 of the largest term: four half-ulps of
// REAL, less than the rounding that six REAL coefficients carry already. Relative, so that the
// same polynomial in other units or with another leading factor gives the same decision.
constexpr LREAL kRelativelyNegligible = 0x1p-22;

// The terms |c_k| x^k, k = 0 ... order, and the largest of them. For a polynomial in s, x = 2/T:
// the scale at which the bilinear substitution weighs the powers of s against each other (every
// discrete coefficient is a sum of the c_k 2^k T^(n-k) = T^n c_k (2/T)^k). In z, x = 1.
LREAL Terms(const REAL* coefficients, USINT order, bool continuous, REAL cycleTime, LREAL* terms) {
  const LREAL scale = continuous ? 2.0 / static_cast<LREAL>(cycleTime) : 1.0;
  LREAL power = 1.0;
  LREAL largest = 0.0;
  for (int k = 0; k <= order; ++k) {
    terms[k] = std::fabs(static_cast<LREAL>(coefficients[k])) * power;
    largest = std::fmax(largest, terms[k]);
    power *= scale;
  }
  return largest;
}

bool RelativelyNegligible(LREAL term, LREAL largest) {
  return term == 0.0 || term < kRelativelyNegligible * largest;
}

// The highest index whose denominator term is not negligible against the largest one, 0 for a
// denominator of zeros; the bound keeps the index in the array whatever the coefficients are.
USINT SystemOrder(const REAL* denominator, bool continuous, REAL cycleTime) {
  LREAL terms[kCoefficients];
  const LREAL largest = Terms(denominator, kMaxOrder, continuous, cycleTime, terms);
  USINT order = kMaxOrder;
  while (order > 0 && RelativelyNegligible(terms[order], largest)) {
    --order;
  }
  return order;
}

// Both polynomials vanish at the origin: the system has a common factor s (or z). Numerator
// elements above the order take no part, so they do not set the numerator's size either.
bool NoConstantCoefficient(const Instance* inst) {
  const bool continuous = inst->SystemType == kContinuous;
  const USINT order = SystemOrder(inst->Denominator, continuous, inst->CycleTime);
  LREAL terms[kCoefficients];
  const LREAL numerator = Terms(inst->Numerator, order, continuous, inst->CycleTime, terms);
  if (!RelativelyNegligible(terms[0], numerator)) {
    return false;
  }
  const LREAL denominator = Terms(inst->Denominator, order, continuous, inst->CycleTime, terms);
  return RelativelyNegligible(terms[0], denominator);
}

// A continuous denominator with a root at or next to s = 2/T makes the leading discrete
// coefficient vanish against the others, and the normalisation would divide by little more than
// rounding: a pole far outside the unit circle, or infinities and NaN in the state for good. The
// coefficients are computed exactly as the take-over will compute them.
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

// A NaN or an infinity in the denominator makes it as unusable as the other refusals of that
// code; the numerator has no check of its own and takes the general code. Elements above the
// order count too: they are published to the model's consumers.
CodePair KorvanTransferFcn_CheckUpdateParameters(const Instance* inst) {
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

// A system without static gain runs, but cannot be preset to anything but 0.
DINT KorvanTransferFcn_AcceptedCode(const Instance* inst) {
  return inst->GainInverseValid ? 0 : kWarnNoStaticGain;
}

// The state is left alone: after an update the kernel continues from it with the new
// coefficients, and the new order if it changed.
void KorvanTransferFcn_UpdateParameters(Instance* inst) {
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

// The order of the filter that runs. A take-over keeps it within 0 ... 5; the bound keeps a
// record that was not zero-filled inside its arrays too.
USINT RunningOrder(const Instance* inst) {
  return inst->Order < kMaxOrder ? inst->Order : kMaxOrder;
}

// A preset acts in the cycle of its edge. Without a static gain the only steady state is output
// 0: the state is reset to it, with a warning when another output was asked for (raised only
// over a status of 0, so that it hides no other code), and a preset to 0 clears that warning.
// In, and OutPreset on a preset edge.
Sample KorvanTransferFcn_Sample(const Instance* inst) { return SampleWithPreset(inst, inst->In); }

void KorvanTransferFcn_CyclicCode(Instance* inst) {
  const USINT order = RunningOrder(inst);
  if (PresetEdge(inst)) {
    inst->OutPresetUsed = inst->OutPreset;
    inst->PresetPending = true;
  }
  inst->PresetOutOld = inst->PresetOut;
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
      StateSpaceReset(static_cast<LREAL>(inst->In), order, inst->NormNumerator,
                      inst->NormDenominator, inst->State);
    }
    inst->PresetPending = false;
  }
  const LREAL out = StateSpace(static_cast<LREAL>(inst->In), order, inst->NormNumerator,
                               inst->NormDenominator, inst->State);
  // An unstable filter grows without bound. Its output leaves the REAL range first (and is put
  // out as an infinity); its state stops at the largest LREAL, for two infinities of opposite
  // sign in one sum of the next step would make it NaN for good.
  for (int i = 0; i < order; ++i) {
    if (IsInfinite(inst->State[i])) [[unlikely]] {
      inst->State[i] = std::copysign(kLargestState, inst->State[i]);
    }
  }
  inst->Out = ZeroIfNegligible(static_cast<REAL>(out));
}

// The model as taken over, not the inputs as they stand now: a write that a lock held back
// would otherwise publish inputs changed since. Narrowing the widened REAL gives it exactly.
void KorvanTransferFcn_WriteSysRefPara(Instance* inst) {
  SystemReferenceRecordType& record = inst->SystemReferenceRecord;
  StoreShared(record.SampleTime, inst->SystemTypeUsed != kContinuous ? inst->CycleTime : 0.0F);
  for (int i = 0; i < kCoefficients; ++i) {
    StoreShared(record.Numerator[i], static_cast<REAL>(inst->NumeratorUsed[i]));
  }
  for (int i = 0; i < kCoefficients; ++i) {
    StoreShared(record.Denominator[i], static_cast<REAL>(inst->DenominatorUsed[i]));
  }
}

// Everything internal except NumeratorUsed and DenominatorUsed, which every take-over rewrites,
// and the consumer's Lock.
void KorvanTransferFcn_ResetInternalData(Instance* inst) {
  ZeroSpan(&inst->CycleTime, &inst->NumeratorUsed);
  ClearInternalsAndRecordFrom(inst, &inst->SystemTypeUsed);
}

struct TransferFcn {
  using Instance = KorvanTransferFcnInstance;
  static constexpr auto CheckParameters = KorvanTransferFcn_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanTransferFcn_UpdateParameters;
  static constexpr auto AcceptedCode = KorvanTransferFcn_AcceptedCode;
  static constexpr auto SampleOf = KorvanTransferFcn_Sample;
  static constexpr BadSample kOnBadSample = BadSample::Hold;
  static constexpr auto CyclicCode = KorvanTransferFcn_CyclicCode;
  static constexpr auto WriteSysRefPara = KorvanTransferFcn_WriteSysRefPara;
  static constexpr auto ResetInternalData = KorvanTransferFcn_ResetInternalData;
  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;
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
}  // namespace korvan

extern "C" void KorvanTransferFcn(KorvanTransferFcnInstance* inst) {
  korvan::RunVariantB<korvan::TransferFcn>(inst);
}
