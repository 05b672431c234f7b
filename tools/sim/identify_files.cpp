/*
 * Writes what an identification found into the session: a CSV and an SVG chart of the logged
 * signals beside the model's response, then a JSON summary. WriteIdentified works out the model
 * response once and hands it to both file writers, so the columns and curves share one index, the
 * call of the data. One JsonWriter then passes through the helpers, which add members in order, so
 * each object a helper opens must be ended before it returns. A missing fit or recommendation is
 * written as its reason instead of figures.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/sim/identify.hpp"
#include "tools/sim/summary.hpp"
#include "tools/sim/svg.hpp"
#include "tools/sim/trace.hpp"
#include "tools/sim/trace_chart.hpp"
#include "tools/sim/values.hpp"
#include "tools/sim/verdict.hpp"

namespace korvan::sim {
namespace {

// The model's figures in the plant text loop takes: enough digits to stand for the fit.
constexpr int kPlantDigits = 4;

// The model's response at each call of the data: none outside the stretch it was fitted to.
std::vector<double> ModelResponse(const Identified& found) {
  std::vector<double> response(found.data.input.size(), kNoValue);
  if (found.fit) {
    // The fit's response counts from the first call of the test, so its element 0 lands at
    // test.from: with from = 200, element 5 belongs to call 205. test.from plus the response's
    // length must not exceed the data's length, or the copy writes past the vector.
    std::copy(found.fit->response.begin(), found.fit->response.end(),
              response.begin() + static_cast<long>(found.test.from));
  }
  return response;
}

void WriteCsvFile(Session& session, const Identified& found, const std::vector<double>& model) {
  const IdentifyData& data = found.data;
  std::string csv = "time_s,input,measured,model\n";
  // The comma goes in even when the value is not finite, so a gap in the log or a call without a
  // model value leaves an empty field and later columns keep their place.
  const auto add = [&](double value) {
    csv += ',';
    if (std::isfinite(value)) csv += FormatNumber(value, 9);
  };
  for (std::size_t k = 0; k < data.input.size(); ++k) {
    // Rounding to whole microseconds keeps binary fractions out of the time column: 0.3 s becomes
    // 300000 even if the product falls just below it, where truncation would give 299999.
    AppendMicroseconds(csv, std::llround(data.time[k] * 1e6));
    add(data.input[k]);
    add(data.measured[k]);
    add(model[k]);
    csv += '\n';
  }
  SaveFile(session.File("identify.csv"), csv);
}

void WriteChartFile(Session& session, const Identified& found, const std::vector<double>& model) {
  const IdentifyData& data = found.data;
  Trace trace;
  for (std::size_t k = 0; k < data.input.size(); ++k) {
    // An empty setpoint vector means the log had no such column, so it must be tested before it is
    // indexed. The other vectors hold one entry per call.
    trace.Add(data.time[k], data.setpoint.empty() ? kNoValue : data.setpoint[k], data.measured[k],
              model[k], data.input[k], 0.0);
  }
  ChartText text;
  text.title = "Identified from " + Echo(data.source) +
               (found.fit ? ": " + ModelText(found.fit->model) : ": no model");
  // explained is a share, so 0.987 is shown as 98.7 %. Without a fit the subtitle carries the
  // reason in noFit.
  text.subtitles.push_back(found.fit ? "least squares, explains " +
                                           FormatNumber(100.0 * found.fit->explained, 4) +
                                           " % of the measured variation; residual " +
                                           FormatNumber(found.fit->residualRms, 3) + " rms"
                                     : "no first-order model with dead time: " + found.noFit);
  text.outputLabel = data.inputName + " (input)";
  text.processLabel = "model";
  text.measuredLabel = data.measuredName + " (measured)";
  // test.begin must be a valid call of the data; it marks the step or the relay's first switch.
  const double at = data.time[found.test.begin];
  text.events.push_back({at, at, found.test.kind == TestKind::kStep ? "step" : "relay"});
  WriteChart(session.File("identify.svg"), trace, text);
}

// Adds one element of the settings list, hence an object without a key. A setting named
// "recommended" needs found.recommended to hold a value, since it is dereferenced unchecked; any
// other setting gets the tuner's quality figure instead of block weights.
void AddSetting(JsonWriter& summary, const Judged& setting, const Identified& found) {
  summary.Object().Text("name", setting.name).Text("from", setting.from);
  AddParameters(summary, setting.parameters);
  if (setting.name == "recommended") {
    // The derivative on the measurement, as the block sets it.
    summary.Text("block", "KorvanPID2DOF")
        .Number("ProportionalWeight", found.recommended->weight)
        .Number("DerivativeWeight", 0.0)
        .Flag("Invert", found.invert);
  } else {
    summary.Number("quality_percent", found.tuning.result.quality);
  }
  // Robustness is written only when there is a fitted model; without one the members are left out
  // rather than set to null.
  if (found.fit) AddRobustness(summary, setting.robustness, Judgement(setting.robustness, true));
  summary.End();
}

void AddTest(JsonWriter& summary, const Identified& found) {
  const TestStretch& test = found.test;
  const IdentifyData& data = found.data;
  // test.end is one past the last call, so the test's last time is at end - 1: a test of calls 100
  // to 499 has end = 500. An end of 0 would index out of range.
  summary.Object("test")
      .Text("kind", test.kind == TestKind::kStep ? "step" : "relay")
      .Number("at_s", data.time[test.begin])
      .Number("from_s", data.time[test.from])
      .Number("to_s", data.time[test.end - 1]);
  if (test.kind == TestKind::kStep) {
    summary.Number("input_before", test.before).Number("input_after", test.after);
  } else {
    summary.Number("low", test.low)
        .Number("high", test.high)
        .Number("set_value", test.setValue)
        .Flag("inverted", test.inverted);
  }
  summary.End();
  const TuningResult& r = found.tuning.result;
  summary.Object("tuner")
      .Text("block", test.kind == TestKind::kStep ? "KorvanStepTuning" : "KorvanOscillationTuning")
      .Flag("found", r.found)
      .Number("agreement_percent", 100.0 * found.tuning.agreement);
  // TuneOnData fills the measured gain and time even when the tuner did not finish, so they are
  // written only when a result was found.
  if (!r.found) {
    summary.Text("failure", r.failure);
  } else {
    // The same two fields hold different quantities by test kind: process gain and sum time
    // constant after a step, critical gain and critical period after a relay test. The keys tell
    // the reader which.
    summary.Number("quality_percent", r.quality)
        .Number(test.kind == TestKind::kStep ? "Ks" : "Ku", r.measuredGain)
        .Number(test.kind == TestKind::kStep ? "T_sum_s" : "Tu_s", r.measuredTime);
  }
  summary.End();
}

}  // namespace

// The model as a transfer function; the s in the text is the Laplace variable, not seconds.
std::string ModelText(const FirstOrderModel& m) {
  return FormatNumber(m.gain, 4) + " e^(-" + FormatNumber(m.deadTime, 4) + " s) / (1 + " +
         FormatNumber(m.lag, 4) + " s)";
}

// The plant `loop` builds for the model: a PT1 with dead time, its task short enough for the
// delay line to hold the dead time.
std::string PlantText(const FirstOrderModel& m) {
  // Each figure goes through its formatted text and back, so the plant has the same rounded
  // figures a user would type in, not the fit's full precision.
  PlantSpec plant;
  plant.gain = std::stod(FormatNumber(m.gain, kPlantDigits));
  plant.lag1 = std::stod(FormatNumber(m.lag, kPlantDigits));
  plant.deadTime = std::stod(FormatNumber(m.deadTime, kPlantDigits));
  // The cycle is in microseconds and the delay line holds one sample per cycle. If it held 1000
  // samples, a dead time of 2.5 s would need a cycle of at least 2500. Rounding up matters,
  // because a cycle cut short would leave the line too small; a default cycle that is already
  // longer stays.
  const double shortest = std::ceil(plant.deadTime * 1e6 / KORVAN_MAX_DELAY_SAMPLES);
  plant.cycle = std::max<UDINT>(plant.cycle, static_cast<UDINT>(shortest));
  return Describe(plant);
}

void WriteIdentified(Session& session, const Identified& found, const std::vector<Judged>& settings,
                     const std::vector<std::string>& notes) {
  const std::vector<double> model = ModelResponse(found);
  WriteCsvFile(session, found, model);
  WriteChartFile(session, found, model);
  const IdentifyData& data = found.data;
  JsonWriter summary = session.BeginSummary("identify");
  summary.Text("csv", data.source)
      .Text("input", data.inputName)
      .Text("measured", data.measuredName)
      .Number("rows", static_cast<double>(data.rows))
      .Number("cycle_s", data.cycle)
      .Text("read", data.assumed);
  AddTest(summary, found);
  if (found.fit) {
    const FirstOrderFit& fit = *found.fit;
    summary.Object("model")
        .Text("fitted", "least squares")
        .Number("gain", fit.model.gain)
        .Number("lag_s", fit.model.lag)
        .Number("dead_time_s", fit.model.deadTime)
        .Number("offset", fit.offset)
        .Number("explained_percent", 100.0 * fit.explained)
        .Number("residual_rms", fit.residualRms)
        .End();
    summary.Object("plant").Text("text", PlantText(fit.model)).End();
  } else {
    summary.Text("no_model", found.noFit);
  }
  if (found.recommended) {
    AddRecommendedModel(summary, *found.recommended, "recommended_model");
  } else {
    summary.Text("no_recommendation", found.noRecommendation);
  }
  summary.List("settings");
  for (const Judged& setting : settings) AddSetting(summary, setting, found);
  summary.End();
  AddNotes(summary, notes);
  // Closes the summary's outermost object, after the End above closed the settings list; the text
  // is complete only now, so WriteSummary has to come last.
  summary.End();
  session.WriteSummary(summary);
}

}  // namespace korvan::sim
