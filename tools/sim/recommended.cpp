/*
 * Runs one KorvanRobustTuning block on the records of the step and relay tuners and turns its
 * outputs into phrases, a sentence and a JSON object. RecommendFrom comes first: the other
 * functions of the header work from the Recommendation it returns and need neither the block nor
 * the records again. The flag `integrating` picks the wording and the form of the model
 * throughout, while modelCode decides the phrase for what the model was fitted to.
 */
#include "tools/sim/recommended.hpp"

#include <cstdint>
#include <cstdio>

#include "host/korvan_host.hpp"
#include "korvan_status.h"
#include "tools/sim/block.hpp"
#include "tools/sim/status_text.hpp"
#include "tools/sim/terminal.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// The phrases are set after "fitted to" and "on" by the callers, so each has to read as a noun
// phrase. An unlisted code gets the general wording instead of an error.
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
    case KorvanInfoSettingOnStepModel:
      return "the step test alone";
    default:
      return "the tuners' records";
  }
}

// "0x40F00448 InfoSettingOnDescribingFunction".
std::string CodeText(DINT code) {
  // "0x", eight digits and the terminator take 11 bytes. The cast to 32 unsigned bits prints a
  // negative code as its bit pattern: -1 becomes 0xFFFFFFFF.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
  return std::string(hex) + " " + KorvanStatusName(code);
}

}  // namespace

std::optional<Recommendation> RecommendFrom(const Module& module,
                                            const KorvanStepTuningInstance* step,
                                            const KorvanOscillationTuningInstance* relay,
                                            bool integrating, UDINT cycle, DINT* refusal) {
  // A named local stays alive until the function returns; an unnamed temporary would be gone
  // before robust.Call().
  const host::ScopedTaskCycleTime task(cycle);
  Block<KorvanRobustTuningInstance> robust(module);
  // Only addresses are handed over, so both records have to stay alive and in place until Call()
  // has returned.
  robust->StepTuning = reinterpret_cast<ADDRESS>(step);
  robust->OscillationTuning = reinterpret_cast<ADDRESS>(relay);
  robust->Integrating = integrating ? 1 : 0;
  robust->Enable = 1;
  robust.Call();
  // `refusal` is written on this path only, so a caller may read it only when no recommendation
  // came back.
  if (!robust->Active) {
    *refusal = robust->StatusCode;
    return std::nullopt;
  }
  Recommendation r;
  // The values are matched by position, so their order has to follow the members of PIDParameters.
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
  // Taken from the model's code and not from the status: under a caution the status names no
  // model, and BasisOf would fall back to its general wording.
  r.basis = BasisOf(r.modelCode);
  return r;
}

std::string ModelText(const Recommendation& r) {
  const std::string delay = "e^(-" + Seconds(r.deadTime) + " s)";
  if (r.integrating) {
    return FormatNumber(r.gain, 4) + " " + delay + " / s";
  }
  // A lag of exactly zero leaves gain and dead time alone, without a denominator of "1 + 0 s".
  if (r.lag == 0.0) {
    return FormatNumber(r.gain, 4) + " " + delay;
  }
  return FormatNumber(r.gain, 4) + " " + delay + " / (1 + " + Seconds(r.lag) + " s)";
}

std::string FromText(const Recommendation& r) {
  return r.integrating ? "robust on " + r.basis : "AMIGO on " + r.basis;
}

std::string RecommendationText(const Recommendation& r) {
  // With L = 1.215 and T = 8.276 the ratio is 1.215 / 9.491 = 0.128. An integrating model has no
  // lag T to form it with.
  const std::string tau = r.integrating ? "an integrating process"
                                        : "normalised dead time L / (L + T) = " +
                                              FormatNumber(r.deadTime / (r.deadTime + r.lag), 3);
  const std::string rule = r.integrating ? "a rule robust over every lag the relay's cycle allows"
                                         : "the AMIGO PID rule (Astrom and Hagglund)";
  // A derivative time of zero means a PI, and testing for it first also avoids a meaningless
  // ratio. Otherwise the number shown is the divisor: Td = 0.5 s and Tf = 0.05 s give "Td / 10".
  // The words on the noise follow in both cases.
  const std::string filter =
      (r.parameters.DerivativeTime == 0.0F
           ? std::string("a PI")
           : "the derivative filter Tf = Td / " +
                 FormatNumber(r.parameters.DerivativeTime / r.parameters.FilterTime, 3)) +
      (r.noiseLevel == 0.0 ? " (the tuners saw no measurement noise)"
                           : ", for the measured noise " + FormatNumber(r.noiseLevel, 3) +
                                 ": Out's noise " + FormatNumber(r.outNoise, 3) + " % of the " +
                                 (r.modelCode == KorvanInfoSettingOnStepModel ? "step" : "span"));
  return "KorvanRobustTuning from the tuners' records, " + rule + " on the " +
         (r.integrating ? "integrating " : "") + "process model " + ModelText(r) + ", fitted to " +
         r.basis + " (" + CodeText(r.modelCode) + "); Ms " + FormatNumber(r.maxSensitivity, 3) +
         " predicted on that model; " + filter +
         "; in KorvanPID2DOF with its set-point weight b = " + FormatNumber(r.weight) + " (" + tau +
         ") and the derivative on the measurement";
}

void AddRecommendedModel(JsonWriter& summary, const Recommendation& r, std::string_view key) {
  summary.Object(key)
      .Text("rule", r.integrating ? "robust over the relay's family of lags"
                                  : "AMIGO PID (Astrom and Hagglund)")
      .Text("block", "KorvanRobustTuning")
      .Text("status", KorvanStatusName(r.status))
      .Text("fitted_to", r.basis)
      .Flag("integrating", r.integrating)
      .Number("set_point_weight", r.weight)
      .Number("gain", r.gain);
  // Readers of the JSON have to expect "lag_s" to be missing for an integrating process; the other
  // keys are written in both cases.
  if (!r.integrating) summary.Number("lag_s", r.lag);
  summary.Number("dead_time_s", r.deadTime)
      .Number("predicted_Ms", r.maxSensitivity)
      .Number("noise_level", r.noiseLevel)
      .Number("out_noise_percent", r.outNoise)
      .End();
}

std::string BlockCaution(const Recommendation& r) {
  return r.status != r.modelCode ? "KorvanRobustTuning: " + DescribeStatus(r.status) : "";
}

}  // namespace korvan::sim
