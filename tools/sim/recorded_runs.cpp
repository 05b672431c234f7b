/*
 * Turns simulated runs into a CSV and a chart. A loop run goes through RunAndJudge, which
 * simulates it and takes figures of merit from its trace; the LoopRun it returns then carries what
 * Settles reads and what WriteLoop draws. A tuning result arrives complete, and WriteTuning draws
 * it, with the levels and times behind the result marked if there is one.
 */
#include "tools/sim/recorded_runs.hpp"

#include <cmath>

#include "tools/sim/terminal.hpp"
#include "tools/sim/trace_chart.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// How a response settled: a response that never leaves the band has no settling time to speak
// of, but a deviation within it.
std::string SettledText(const LoopMetrics& metrics, double band) {
  // An empty settling time and a stored 0 are different answers, not settled and no deviation
  // beyond the band, so emptiness is tested before the value is read.
  if (!metrics.settlingTime) return "not settled";
  if (*metrics.settlingTime > 0.0) return "settled after " + Optional(metrics.settlingTime, " s");
  return "no deviation beyond the " + FormatNumber(100.0 * kSettlingBand) + " % band (+-" +
         FormatNumber(band, 4) + ")";
}

// What the response figures say, for a chart's subtitle.
std::string ResponseText(const LoopRun& run) {
  const LoopSetup& setup = run.setup;
  std::string text;
  if (run.setPoint) {
    // The band is a share of the step height, not of the level: a step from 20 to 50 is held to
    // kSettlingBand times 30.
    text +=
        "set point: overshoot " + Optional(run.setPoint->overshoot, " %") + ", rise " +
        Optional(run.setPoint->riseTime, " s") + ", " +
        SettledText(*run.setPoint, kSettlingBand * std::fabs(setup.setValue - setup.startValue));
  }
  if (run.load) {
    // The load response is measured against the set point in force when the load arrives: with the
    // load at 10 s and the step at 50 s that is still startValue. RunAndJudge makes the same
    // choice, and the two must agree.
    const double setValue = setup.loadAt < setup.stepAt ? setup.startValue : setup.setValue;
    // A set point of 0 offers no magnitude to scale the band by, so the peak deviation stands in
    // for it.
    const double scale =
        setValue != 0.0 ? std::fabs(setValue) : run.load->peakDeviation.value_or(0.0);
    text += std::string(text.empty() ? "" : "; ") + "load: peak " +
            Optional(run.load->peakDeviation) + ", " +
            SettledText(*run.load, kSettlingBand * scale);
  }
  return text;
}

bool InMode(const LoopSetup& setup, double t) {
  return Within(setup.manual, t) || Within(setup.hold, t);
}

// A response to the event at `from` is judged until the next event, the start of manual mode or
// hold, or the end of the run.
double JudgedUntil(const LoopSetup& setup, double from) {
  // Shrinks from the end of the run to the earliest event after `from`: judged from 10 s in a run
  // of 100 s, with a load at 60 s and hold from 40 s, it goes 100, 60, 40. The strict t > from
  // keeps an event from ending its own stretch.
  double until = setup.duration;
  const auto next = [&](double t) {
    if (t > from && t < until) until = t;
  };
  // A step of no height is no event and must not cut the other response short.
  if (setup.setValue != setup.startValue) next(setup.stepAt);
  if (setup.load != 0.0) next(setup.loadAt);
  if (setup.manual) next(setup.manual->from);
  if (setup.hold) next(setup.hold->from);
  return until;
}

// The figures a tuner's result rests on, on its chart: the relay's switching band, the swing it
// measured and the two periods it timed, and its levels; the step test's rest level, the level
// its Ks puts the response at, the step and the sum time constant from the step on.
void MarkWhatTheResultRestsOn(const TuningResult& result, ChartText& text) {
  if (result.method == Method::kOscillation) {
    const KorvanOscillationTuningInstance& r = result.relayRecord;
    // MeanCenter changes sign for a negative Direction before it is drawn; the amplitude needs no
    // sign, being drawn on both sides of the centre.
    const double direction = r.Direction < 0 ? -1.0 : 1.0;
    const double center = direction * r.MeanCenter;
    text.levels.push_back({r.SetValueUsed + r.Hysteresis,
                           "switching band +-" + FormatNumber(r.Hysteresis, 3), false});
    text.levels.push_back({r.SetValueUsed - r.Hysteresis, "", false});
    text.levels.push_back(
        {center + r.MeanAmplitude, "swing +-" + FormatNumber(r.MeanAmplitude, 4) + " (a)", false});
    text.levels.push_back({center - r.MeanAmplitude, "", false});
    // Half the distance between the levels: 60 and 40 give d = 10.
    text.levels.push_back(
        {r.RelayHigh, "relay step d = " + FormatNumber((r.RelayHigh - r.RelayLow) / 2.0, 4), true});
    text.levels.push_back({r.RelayLow, "", true});
    text.events.push_back(
        {r.MaxTimes[1], r.MaxTimes[3], "2 Tu = " + Seconds(2.0 * r.CriticalPeriod) + " s"});
    return;
  }
  const KorvanStepTuningInstance& r = result.stepRecord;
  // The step's start is counted back from the end of the trace: 120 s with a StepTime of 90 s puts
  // it at 30 s. An empty trace gives zeros instead of reading back() of nothing.
  const double end = result.trace.Size() > 0 ? result.trace.time.back() : 0.0;
  const double stepAt = end - r.StepTime;
  const double last = result.trace.Size() > 0 ? result.trace.processValue.back() : 0.0;
  // The step height enters by its magnitude, so the side comes from the last sample: rest level
  // 20, gain 2 and a step of -5 that ends below 20 mark 10.
  const double sign = last >= r.SettledValue ? 1.0 : -1.0;
  text.levels.push_back({r.SettledValue, "rest level", false});
  text.levels.push_back({r.SettledValue + sign * r.ProcessGain * std::fabs(r.StepHeightUsed),
                         "rest + Ks x step, Ks = " + FormatNumber(r.ProcessGain, 4), false});
  text.levels.push_back({r.StepHeightUsed, "step height " + FormatNumber(r.StepHeightUsed), true});
  text.events.push_back(
      {stepAt, stepAt + r.SumTimeConstant, "T_sum = " + Seconds(r.SumTimeConstant) + " s"});
}

}  // namespace

void WriteTuning(Session& session, const TuningResult& result, const PlantSpec& plant) {
  const std::string name = std::string("tune-") + MethodName(result.method);
  session.WriteSeries(name + ".csv", result.trace);
  ChartText text;
  text.title = std::string(result.method == Method::kStep ? "Step" : "Oscillation") +
               " tuning on the plant " + Describe(plant);
  text.subtitles.push_back(result.found ? "found " + Parameters(result.parameters) + ", quality " +
                                              FormatNumber(result.quality, 3) + " %"
                                        : "no result: " + result.failure);
  text.outputLabel = "tuner output";
  if (result.found) {
    MarkWhatTheResultRestsOn(result, text);
  }
  WriteChart(session.File(name + ".svg"), result.trace, text);
}

LoopRun RunAndJudge(Session& session, const PlantSpec& plant, const ControllerSetup& controller,
                    std::string name, const LoopSetup& setup) {
  LoopRun run{std::move(name), setup, {}, {}, {}, {}};
  run.result = RunLoop(session.TheModule(), plant, controller, setup, session.TheProgress());
  // A step of no height, or one at or after the end of the run, leaves setPoint empty without a
  // note; a step within manual mode or hold leaves it empty with one.
  if (setup.setValue != setup.startValue && setup.stepAt < setup.duration) {
    if (InMode(setup, setup.stepAt)) {
      run.notes.push_back("the set-point step at " + Seconds(setup.stepAt) +
                          " s falls into manual mode or hold: not judged");
    } else {
      run.setPoint = SetPointMetrics(run.result.trace, setup.stepAt, setup.startValue,
                                     setup.setValue, JudgedUntil(setup, setup.stepAt));
    }
  }
  if (setup.load != 0.0 && setup.loadAt < setup.duration) {
    const double setValue = setup.loadAt < setup.stepAt ? setup.startValue : setup.setValue;
    if (InMode(setup, setup.loadAt)) {
      run.notes.push_back("the load step at " + Seconds(setup.loadAt) +
                          " s falls into manual mode or hold: not judged");
    } else {
      run.load =
          LoadMetrics(run.result.trace, setup.loadAt, setValue, JudgedUntil(setup, setup.loadAt));
    }
  }
  return run;
}

// An event that was not judged has no metrics and does not count against the run, so a run without
// judged events settles.
bool Settles(const LoopRun& run) {
  return (!run.setPoint || run.setPoint->settlingTime) && (!run.load || run.load->settlingTime);
}

void WriteLoop(Session& session, const LoopRun& run, const std::string& title,
               const PlantSpec& plant, const std::string& judgement) {
  session.WriteSeries(run.name + ".csv", run.result.trace);
  ChartText text;
  text.title = title;
  text.subtitles = {"plant " + Describe(plant) + "; " + Parameters(run.setup.parameters), judgement,
                    ResponseText(run)};
  text.outputLabel = "controller output";
  const LoopSetup& setup = run.setup;
  // The mark depends on the event taking place, not on its being judged, so a step during hold is
  // still shown.
  if (setup.setValue != setup.startValue && setup.stepAt < setup.duration) {
    text.events.push_back(
        {setup.stepAt, setup.stepAt,
         "set point " + FormatNumber(setup.startValue) + " -> " + FormatNumber(setup.setValue)});
  }
  if (setup.load != 0.0 && setup.loadAt < setup.duration) {
    text.events.push_back({setup.loadAt, setup.loadAt, "load " + FormatNumber(setup.load)});
  }
  if (setup.manual) {
    text.events.push_back({setup.manual->from, setup.manual->to,
                           "manual, output " + FormatNumber(setup.manual->out)});
  }
  if (setup.hold) {
    text.events.push_back({setup.hold->from, setup.hold->to, "hold"});
  }
  WriteChart(session.File(run.name + ".svg"), run.result.trace, text);
}

}  // namespace korvan::sim
