/*
 * Turns the results of the step and relay tuners into a recommended setting, along with the notes
 * that explain or qualify it. Recommend first checks that the tuner the plant depends on found
 * something, then passes the records to RecommendFrom, and finally adds cautions about a doubtful
 * relay result. Each way out of it leaves at least one note, so a missing recommendation comes
 * with its reason. The remaining functions describe, look up and check tuning results.
 */
#include "tools/sim/tuning_results.hpp"

#include <algorithm>

#include "tools/sim/status_text.hpp"
#include "tools/sim/terminal.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// A relay result that the relay's own sampling or a disturbance may have made: a period of few
// task cycles, or a quality the tuner rates low. A recommendation that rests on it comes with
// this caution.
constexpr double kFewCyclesPerPeriod = 20.0;
// Both limits are inclusive: a quality of exactly 50 over exactly 20 cycles brings no caution.
constexpr double kLowQuality = 50.0;

std::optional<std::string> CautionFor(const TuningResult& relay,
                                      const ControllerSetup& controller) {
  // Period and cycle are both taken in seconds: a Tu of 0.15 s with a cycle of 10000 microseconds
  // spans 15 task cycles, which is below the limit and brings the caution.
  const double cycles = relay.measuredTime / (controller.cycle * 1e-6);
  if (!relay.found || (relay.quality >= kLowQuality && cycles >= kFewCyclesPerPeriod)) {
    return std::nullopt;
  }
  return "caution: the relay's result, quality " + FormatNumber(relay.quality, 3) + " % and Tu " +
         Seconds(relay.measuredTime) + " s (" + FormatNumber(cycles, 3) +
         " task cycles), may be the oscillation of the task's own sampling or of a disturbance "
         "rather than the process's; the recommended setting rests on it: try it on the plant "
         "before use";
}

}  // namespace

std::string FoundText(const TuningResult& tuned) {
  if (tuned.method == Method::kStep) {
    return "Ks " + FormatNumber(tuned.measuredGain, 4) + ", T_sum " + Seconds(tuned.measuredTime) +
           " s";
  }
  return "Ku " + FormatNumber(tuned.measuredGain, 4) + ", Tu " + Seconds(tuned.measuredTime) + " s";
}

std::optional<Recommendation> Recommend(const Module& module, const TuningResult* step,
                                        const TuningResult* relay, const PlantSpec& plant,
                                        const ControllerSetup& controller,
                                        std::vector<std::string>& notes) {
  const bool haveStep = step != nullptr && step->found;
  const bool haveRelay = relay != nullptr && relay->found;
  // An integrating plant cannot do without the relay's result, any other plant without the step
  // test's. The other tuner's result is not required here.
  if (plant.integrating ? !haveRelay : !haveStep) {
    const std::string missing = plant.integrating
                                    ? "the relay's Ku and Tu"
                                    : "the step test's Ks and model (for a process that does not "
                                      "integrate, the relay's figures need them)";
    // Tells a tuner that ran without success from one that was not run; only the latter gets the
    // hint to run both.
    const bool ran = plant.integrating ? relay != nullptr : step != nullptr;
    notes.push_back("no recommended setting: it needs " + missing +
                    (ran ? ", which this run did not find"
                         : "; a run of both tuners (--method both) fits a process model to their "
                           "figures and recommends a robust setting from it"));
    return std::nullopt;
  }
  const bool stepAlone = !plant.integrating && !haveRelay;
  DINT refusal = 0;
  // The check above makes these dereferences valid: step has a result whenever the plant does not
  // integrate, and relay has one whenever stepAlone is false. An integrating plant passes no step
  // record, even if the step test found one.
  const std::optional<Recommendation> recommendation = RecommendFrom(
      module, plant.integrating ? nullptr : &step->stepRecord,
      stepAlone ? nullptr : &relay->relayRecord, plant.integrating, controller.cycle, &refusal);
  if (!recommendation) {
    notes.push_back("no recommended setting: KorvanRobustTuning refused the tuners' records: " +
                    DescribeStatus(refusal));
    return std::nullopt;
  }
  const Recommendation& r = *recommendation;
  // With stepAlone set, a relay pointer that is not null means that the relay ran and found
  // nothing, which the note then mentions.
  notes.push_back(std::string(kRecommended) + ": " + RecommendationText(r) +
                  (stepAlone && relay != nullptr ? "; the relay found nothing" : ""));
  // The block's own caution follows the relay's figures where it has one of its own.
  const std::string blockCaution = BlockCaution(r);
  // With stepAlone set, relay may be null and the setting does not rest on it, so there is nothing
  // to caution about.
  const std::optional<std::string> caution =
      stepAlone ? std::nullopt : CautionFor(*relay, controller);
  if (caution) {
    notes.push_back(*caution + (blockCaution.empty() ? "" : "; " + blockCaution));
  } else if (!blockCaution.empty()) {
    notes.push_back("caution: " + blockCaution);
  }
  return recommendation;
}

// Returns the first result of the method, or null if there is none. The pointer refers into the
// caller's vector and holds only as long as that vector lives and its elements stay in place.
const TuningResult* RunOf(const std::vector<TuningResult>& results, Method method) {
  for (const TuningResult& result : results) {
    if (result.method == method) return &result;
  }
  return nullptr;
}

bool AllFound(const std::vector<TuningResult>& results) {
  // An empty list counts as all found, since std::all_of is true for no elements.
  return std::all_of(results.begin(), results.end(),
                     [](const TuningResult& result) { return result.found; });
}

}  // namespace korvan::sim
