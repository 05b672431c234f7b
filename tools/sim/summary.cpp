/*
 * Writes settings, results and notes as members of a JSON object that the caller has already
 * opened on the writer. The writer is the only thing the functions share, so their call order
 * decides what goes where. Most close whatever object or list they open, which lets calls follow
 * one another. EndSummary is the exception: it closes two levels that it did not open, so it has
 * to come last.
 */
#include "tools/sim/summary.hpp"

namespace korvan::sim {

void AddController(JsonWriter& summary, const ControllerSetup& controller) {
  // The cycle is held in microseconds: 1000 is written as 0.001 s.
  summary.Object("controller")
      .Number("cycle_s", controller.cycle * 1e-6)
      .Number("out_min", controller.outMin)
      .Number("out_max", controller.outMax)
      .Flag("inverted", controller.invert)
      .End();
}

void AddPlant(JsonWriter& summary, const PlantSpec& plant) {
  summary.Object("plant").Text("text", Describe(plant)).Text("blocks", PlantStructure(plant)).End();
}

void AddParameters(JsonWriter& summary, const PIDParameters& p) {
  summary.Number("Gain", p.Gain)
      .Number("Ti_s", p.IntegrationTime)
      .Number("Td_s", p.DerivativeTime)
      .Number("Tf_s", p.FilterTime);
}

void AddNotes(JsonWriter& summary, const std::vector<std::string>& notes) {
  summary.List("notes");
  for (const std::string& note : notes) {
    summary.Text("", note);
  }
  summary.End();
}

void AddTuning(JsonWriter& summary, const TuningResult& tuned) {
  summary.Flag("found", tuned.found).Number("tuning_time_s", tuned.duration);
  // A failed tuning gets its failure text in place of quality, measured figures and parameters.
  if (!tuned.found) {
    summary.Text("failure", tuned.failure);
    return;
  }
  summary.Number("quality_percent", tuned.quality);
  // Both methods share the fields measuredGain and measuredTime; the method decides which names
  // they are written under.
  if (tuned.method == Method::kStep) {
    summary.Number("Ks", tuned.measuredGain).Number("T_sum_s", tuned.measuredTime);
  } else {
    summary.Number("Ku", tuned.measuredGain).Number("Tu_s", tuned.measuredTime);
  }
  AddParameters(summary, tuned.parameters);
}

void AddRobustness(JsonWriter& summary, const std::optional<Robustness>& robustness,
                   const std::string& judgement) {
  // Without a model there are no figures; a margin without its crossover is infinite: null.
  if (robustness) {
    summary
        .Number("Ms", robustness->stable ? std::optional<double>(robustness->maxSensitivity)
                                         : std::nullopt)
        .Number("gain_margin", robustness->gainMargin)
        .Number("phase_margin_deg", robustness->phaseMargin)
        .Flag("stable", robustness->stable);
  }
  summary.Text("judgement", judgement);
}

void AddMetrics(JsonWriter& summary, std::string_view key, const std::optional<LoopMetrics>& m) {
  // Absent metrics leave the key out altogether instead of writing an empty object.
  if (!m) {
    return;
  }
  summary.Object(key)
      .Number("overshoot_percent", m->overshoot)
      .Number("peak_deviation", m->peakDeviation)
      .Number("rise_s", m->riseTime)
      .Number("settle_s", m->settlingTime)
      .Number("IAE", m->iae)
      .End();
}

void EndSummary(Session& session, JsonWriter& summary,
                const std::optional<Recommendation>& recommendation,
                const std::vector<std::string>& notes) {
  // This closes the list of settings the caller left open. It must come before the model and the
  // notes, which are members of the summary itself; the second End then closes the summary before
  // it is written.
  summary.End();
  if (recommendation) AddRecommendedModel(summary, *recommendation, "model");
  AddNotes(summary, notes);
  summary.End();
  session.WriteSummary(summary);
}

}  // namespace korvan::sim
