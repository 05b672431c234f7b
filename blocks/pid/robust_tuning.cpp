// KorvanRobustTuning: the robust PID setting from the tuners' records. On a take-over it reads
// the relay tuner's record, and the step tuner's for a process that does not integrate, through
// the addresses the application gives (for such a process the step test alone suffices), refuses
// records that hold no finished run, and forms the setting (blocks/pid/robust_design.hpp):
// models, the AMIGO rule on the more conservative one, the derivative filter from the measured
// noise, and the predicted Ms. The setting then stays
// as it is until the next take-over; the cyclic step only shows the code of the setting, which
// names the model it rests on. The block never writes the tuners' records.
#include "dsys/arithmetic.hpp"

#include <cmath>

#include "blocks/pid/robust_design.hpp"
#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

using Instance = KorvanRobustTuningInstance;

// MaxOutNoise 0 asks for a standard deviation of Out of 1 % of the span, some 4 to 6 % peak to
// peak.
constexpr REAL kDefaultNoiseShare = 1.0F;
constexpr REAL kPercent = 100.0F;
// A tuner's own quality below this is too low to rest a setting on without a caution.
constexpr REAL kLowQuality = 50.0F;
// The step tuner's largest residual of the rest window is some two standard deviations of the
// noise (uniform noise gives 1.7, normal noise over a window of hundreds of samples 3). The
// relay's noise level is a standard deviation itself and is taken where the relay saw noise.
constexpr REAL kResidualPerDeviation = 2.0F;
// A figure beyond this is no measurement: the frequency search's products stay within REAL.
constexpr REAL kLargestFigure = 1e12F;

struct Measured {
  CodePair refused;
  RelayFigures relay;
  StepFigures step;
  REAL noise;  // standard deviation of the measurement noise
  REAL cycle;  // the controller's task cycle: the relay tuner's, else the step tuner's
  REAL span;   // the output span MaxOutNoise is a share of
  bool stepAlone;
  bool lowQuality;
};

bool Figure(REAL value) { return value > 0.0F && value < kLargestFigure; }
bool Level(REAL value) { return value >= 0.0F && value < kLargestFigure; }

// The relay's figures of its last finished run, or the refusal.
CodePair ReadRelay(const Instance* inst, Measured* m) {
  if (inst->OscillationTuning == 0) {
    return {kErrRelayRecordMissing, kWarnRelayRecordMissing};
  }
  const auto* relay =
      reinterpret_cast<const KorvanOscillationTuningInstance*>(inst->OscillationTuning);
  m->relay = {relay->CriticalGain,  relay->CriticalPeriod,
              relay->MeanAmplitude, (relay->RelayHigh - relay->RelayLow) / 2.0F,
              relay->Hysteresis,    relay->MaxOutUsed - relay->MinOutUsed};
  m->cycle = relay->CycleTime;
  m->span = m->relay.outputRange;
  m->noise = relay->NoiseLevel;
  m->lowQuality = !(relay->Quality >= kLowQuality);
  const RelayFigures& r = m->relay;
  if (!relay->TuningDone || !Figure(r.criticalGain) || !Figure(r.criticalPeriod) ||
      !Figure(r.amplitude) || !Figure(r.relayStep) || !Level(r.band) || !(r.band < r.amplitude) ||
      !Figure(r.outputRange) || !Figure(m->cycle) || !(r.criticalPeriod > m->cycle) ||
      !Level(m->noise)) {
    return {kErrRelayResultMissing, kWarnRelayResultMissing};
  }
  return kAccepted;
}

// The step test's figures of its last finished run, or the refusal.
CodePair ReadStep(const Instance* inst, Measured* m) {
  if (inst->StepTuning == 0) {
    return {kErrStepRecordMissing, kWarnStepRecordMissing};
  }
  const auto* step = reinterpret_cast<const KorvanStepTuningInstance*>(inst->StepTuning);
  m->step = {step->ProcessGain, step->LagTime, step->DeadTime};
  const REAL noise = step->MaxResidual / kResidualPerDeviation;
  if (!step->TuningDone || !Figure(m->step.processGain) || !Figure(step->SumTimeConstant) ||
      !Level(noise)) {
    return {kErrStepResultMissing, kWarnStepResultMissing};
  }
  if (m->noise == 0.0F) {
    m->noise = noise;
  }
  m->lowQuality = m->lowQuality || !(step->Quality >= kLowQuality);
  return kAccepted;
}

// The step test alone: its model, its cycle, and as the span the output it stepped between, the
// only one the test shows (0 at rest, then StepHeight).
CodePair ReadStepAlone(const Instance* inst, Measured* m) {
  const CodePair refused = ReadStep(inst, m);
  if (refused.Error != 0) {
    return refused;
  }
  const auto* step = reinterpret_cast<const KorvanStepTuningInstance*>(inst->StepTuning);
  m->cycle = step->CycleTime;
  m->span = std::fabs(step->StepHeightUsed);
  if (!Level(m->step.lag) || !Level(m->step.deadTime) || !Figure(m->step.lag + m->step.deadTime) ||
      !Figure(m->cycle) || !Figure(m->span)) {
    return {kErrStepResultMissing, kWarnStepResultMissing};
  }
  return kAccepted;
}

// What the tuners measured, read the same way by the check and by the take-over.
Measured ReadTuners(const Instance* inst) {
  Measured m{};
  if (!AllFinite(inst->MaxOutNoise) || inst->MaxOutNoise < 0.0F) {
    m.refused = {kErrOutNoiseShareInvalid, kWarnOutNoiseShareInvalid};
    return m;
  }
  m.stepAlone = inst->OscillationTuning == 0 && inst->StepTuning != 0 && !inst->Integrating;
  if (m.stepAlone) {
    m.refused = ReadStepAlone(inst, &m);
    return m;
  }
  m.refused = ReadRelay(inst, &m);
  if (m.refused.Error != 0 || inst->Integrating) {
    return m;
  }
  m.refused = ReadStep(inst, &m);
  if (m.refused.Error == 0 &&
      !SwingFitsGain(m.step.processGain, m.relay.amplitude, m.relay.relayStep)) {
    m.refused = {kErrTunersDisagree, kWarnTunersDisagree};
  }
  return m;
}

DINT CodeOf(Basis basis) {
  switch (basis) {
    case Basis::DescribingFunction:
      return kInfoSettingOnDescribingFunction;
    case Basis::LimitCycle:
      return kInfoSettingOnLimitCycle;
    case Basis::DeadTimeLimit:
      return kInfoSettingOnDeadTimeLimit;
    case Basis::StepModel:
      return kInfoSettingOnStepModel;
    case Basis::RelayAlone:
      break;
  }
  return kInfoSettingOnRelayAlone;
}

void ClearSetting(Instance* inst) {
  inst->Gain = 0.0F;
  inst->IntegrationTime = 0.0F;
  inst->DerivativeTime = 0.0F;
  inst->FilterTime = 0.0F;
  inst->ProportionalWeight = 0.0F;
  inst->DerivativeWeight = 0.0F;
  inst->MaxSensitivity = 0.0F;
  inst->OutNoise = 0.0F;
  inst->NoiseLevel = 0.0F;
  inst->ProcessGain = 0.0F;
  inst->LagTime = 0.0F;
  inst->DeadTime = 0.0F;
  inst->ModelCode = 0;
}

struct RobustTuning {
  using Instance = KorvanRobustTuningInstance;

  static CodePair CheckUpdateParameters(const Instance* inst) { return ReadTuners(inst).refused; }

  // The whole work of the block: the setting from the records the check accepted. A setting that
  // cannot be formed leaves no figures behind and an error for the cyclic step to show.
  static void UpdateParameters(Instance* inst) {
    const Measured m = ReadTuners(inst);
    const REAL share = inst->MaxOutNoise > 0.0F ? inst->MaxOutNoise : kDefaultNoiseShare;
    inst->NoiseBound = share / kPercent * m.span;
    RobustSetting s{};
    const bool formed =
        m.stepAlone ? StepModelSetting(m.step, m.noise, inst->NoiseBound, m.cycle, &s)
        : inst->Integrating
            ? IntegratingSetting(m.relay, m.noise, inst->NoiseBound, m.cycle, &s)
            : SelfRegulatingSetting(m.step, m.relay, m.noise, inst->NoiseBound, m.cycle, &s);
    ClearSetting(inst);
    if (!formed) {
      inst->SettingCode = m.stepAlone ? kErrStepResultMissing : kErrTunersDisagree;
      return;
    }
    inst->Gain = s.pid.Gain;
    inst->IntegrationTime = s.pid.IntegrationTime;
    inst->DerivativeTime = s.pid.DerivativeTime;
    inst->FilterTime = s.pid.FilterTime;
    inst->ProportionalWeight = s.proportionalWeight;
    inst->MaxSensitivity = s.maxSensitivity;
    inst->OutNoise = s.outNoise / m.span * kPercent;
    inst->NoiseLevel = m.noise;
    inst->ProcessGain = s.model.gain;
    inst->LagTime = s.model.lag;
    inst->DeadTime = s.model.deadTime;
    inst->ModelCode = CodeOf(s.basis);
    inst->SettingCode = m.lowQuality        ? kWarnTuningQualityLow
                        : s.noiseAboveBound ? kWarnOutNoiseAboveShare
                                            : inst->ModelCode;
  }

  static constexpr BadSample kOnBadSample = BadSample::Hold;

  // The block reads no input in its cyclic step.
  static Sample SampleOf(const Instance*) { return Sample::Unread; }

  // The take-over reports 0; the setting's own code follows in the same call, and stays until a
  // refused update's warning or the next take-over replaces it. A setting that could not be formed
  // leaves the block without a valid set: a refusal after it is an error, as before any set.
  static void CyclicCode(Instance* inst) {
    if (inst->StatusCode != 0 || inst->SettingCode == 0) {
      return;
    }
    if (IsError(inst->SettingCode)) {
      SetError(inst, inst->SettingCode);
      inst->ParametersValid = false;
    } else {
      SetWarning(inst, inst->SettingCode);
    }
  }

  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanRobustTuning(KorvanRobustTuningInstance* inst) {
  korvan::RunVariantA<korvan::blocks::RobustTuning>(inst);
}
