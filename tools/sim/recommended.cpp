#include "tools/sim/recommended.hpp"

#include "host/korvan_host.hpp"
#include "tools/sim/block.hpp"
#include "tools/sim/session.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

std::string BasisOf(DINT code) {
  switch (code) {
    case KorvanInfoSettingOnDescribingFunction:
      return "Ks, Ku and Tu";
    case KorvanInfoSettingOnLimitCycle:
      return "Ks and the relay cycle";
    case KorvanInfoSettingOnDeadTimeLimit:
      return "Ks and the dead-time limit";
    case KorvanInfoSettingOnRelayAlone:
      return "the relay alone";
    default:
      return "the tuners' records";
  }
}

}  // namespace

std::optional<Recommendation> RecommendFrom(const Module& module,
                                            const KorvanStepTuningInstance* step,
                                            const KorvanOscillationTuningInstance* relay,
                                            bool integrating, UDINT cycle, DINT* refusal) {
  const host::ScopedTaskCycleTime task(cycle);
  Block<KorvanRobustTuningInstance> robust(module);
  robust->StepTuning = reinterpret_cast<ADDRESS>(step);
  robust->OscillationTuning = reinterpret_cast<ADDRESS>(relay);
  robust->Integrating = integrating ? 1 : 0;
  robust->Enable = 1;
  robust.Call();
  if (!robust->Active) {
    *refusal = robust->StatusCode;
    return std::nullopt;
  }
  Recommendation r;
  r.parameters = {robust->Gain, robust->IntegrationTime, robust->DerivativeTime,
                  robust->FilterTime};
  r.weight = robust->ProportionalWeight;
  r.integrating = integrating;
  r.gain = robust->ProcessGain;
  r.lag = robust->LagTime;
  r.deadTime = robust->DeadTime;
  r.maxSensitivity = robust->MaxSensitivity;
  r.outNoise = robust->OutNoise;
  r.noiseLevel = robust->NoiseLevel;
  r.status = robust->StatusCode;
  r.modelCode = robust->ModelCode;
  r.basis = BasisOf(r.modelCode);
  return r;
}

std::string ModelText(const Recommendation& r) {
  const std::string delay = "e^(-" + Seconds(r.deadTime) + " s)";
  if (r.integrating) {
    return FormatNumber(r.gain, 4) + " " + delay + " / s";
  }
  if (r.lag == 0.0) {
    return FormatNumber(r.gain, 4) + " " + delay;
  }
  return FormatNumber(r.gain, 4) + " " + delay + " / (1 + " + Seconds(r.lag) + " s)";
}

}  // namespace korvan::sim
