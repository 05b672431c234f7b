// korvan-sim loop: a closed loop of KorvanPID or KorvanPID2DOF with given parameters, output
// limits and modes, its responses and its robustness judged.
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvan.h"
#include "tools/sim/cli.hpp"
#include "tools/sim/commands.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/loop_setting.hpp"
#include "tools/sim/options.hpp"
#include "tools/sim/recorded_runs.hpp"
#include "tools/sim/session.hpp"
#include "tools/sim/summary.hpp"
#include "tools/sim/table.hpp"
#include "tools/sim/terminal.hpp"
#include "tools/sim/values.hpp"
#include "tools/sim/verdict.hpp"

namespace korvan::sim {
namespace {

// One table serves both PrintLoopHelp and the parser in LoopCommand. The names are repeated as
// plain strings in the args.Has and args.Value calls below, so a renamed option has to change in
// both places.
const OptionSpec kLoopOptions[] = {
    kPlantOption,
    kCycleOption,
    {"--gain", "VALUE", "PID Gain, >= 0; default 1"},
    {"--ti", "SECONDS", "PID IntegrationTime in s, >= 0, 0 = no integral action; default 0"},
    {"--td", "SECONDS", "PID DerivativeTime in s, >= 0, 0 = no derivative action; default 0"},
    {"--tf", "SECONDS",
     "PID FilterTime in s, >= 0 (at least one cycle for a derivative part); default 0"},
    kOutMinOption,
    kOutMaxOption,
    {"--start", "VALUE", "set value before the step; the process starts at rest there; default 0"},
    kSetpointOption,
    {"--step-at", "SECONDS", "time of the set-point step in s, within the run; default 1"},
    {"--duration", "SECONDS",
     "length of the run in s; default until the last event and then long enough to settle (see "
     "below)"},
    {"--manual", "FROM:TO:OUT",
     "manual mode from FROM to TO (s), starting within the run, with the output OUT within the "
     "output range; on the return to automatic the integral part is preset (PresetIntegration) "
     "to OUT less the proportional part of that step, so that the output goes on from OUT; "
     "default none"},
    {"--hold", "FROM:TO",
     "hold from FROM to TO (s), starting within the run: the output and the controller parts "
     "stay as they are, and the PID goes on from them afterwards; default none"},
    kWeightOption,
    kDerivativeWeightOption,
    kDeadBandOption,
    kFeedForwardOption,
    kSettingOption,
    kSummaryOption,
    kEveryOption,
    kOutOption,
    kModuleOption,
};

// The closing text about load_at puts into words what UntilSettled, WithinGivenRun and
// ClearOfModes compute; a change to the timing rules there has to be carried over here.
void PrintLoopHelp() {
  std::cout << HelpText(
      "korvan-sim loop [OPTIONS]",
      "Runs a closed loop of KorvanPID and a plant with given PID parameters, output limits "
      "and modes: a set-point step from --start to --setpoint at --step-at, and the plant's "
      "load step (keys load and load_at) if it has one. With KorvanPID2DOF's options "
      "(--weight, --derivative-weight, --dead-band, --feed-forward), or a --setting that runs "
      "in it, the loop runs KorvanPID2DOF. Prints overshoot, rise time, 2 % settling time and "
      "IAE, and how robust the loop is (Ms, gain and phase margin), and writes loop.csv, "
      "loop.svg and summary.json.",
      kLoopOptions,
      PlantHelp() + "\n" + MetricsHelp() + "\n\n" + RobustnessHelp() + "\n\n" + RunLengthHelp() +
          " Without load_at the load step comes once the set-point step has had that time, "
          "or in the middle of a run of given --duration, and past any manual mode or hold "
          "that it would fall into.\n\n" +
          ExitHelp());
}

// Splits the text at its colons, checks the number of pieces and only then reads them as numbers.
// With an output, "2:5:40" gives from = 2, to = 5 and out = 40; without one, the same text is
// refused because it has three pieces instead of two.
ModeInterval ReadInterval(std::string_view option, std::string_view text, bool withOutput) {
  const std::string accepted = withOutput ? "FROM:TO:OUT, two times in s with FROM < TO and "
                                            "an output value"
                                          : "FROM:TO, two times in s with FROM < TO";
  // The pieces are views into `text`, not copies, so they are good only while the option's text
  // lives; the numbers are read from them before the return.
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  // Each pass stores the piece in front of a colon and moves on behind that colon. Empty pieces
  // are kept, so "2::40" still counts as three and its empty middle piece goes to ReadNumber.
  for (std::size_t colon; (colon = text.find(':', begin)) != std::string_view::npos;
       begin = colon + 1) {
    parts.push_back(text.substr(begin, colon - begin));
  }
  // The piece behind the last colon has no colon to end it and is added here. There is therefore
  // one piece more than there are colons, and a text without a colon is a single piece.
  parts.push_back(text.substr(begin));
  // This check has to stay ahead of the reads below, which index parts[1] and, with an output,
  // parts[2].
  if (parts.size() != (withOutput ? 3U : 2U)) {
    Refuse(option, accepted, text);
  }
  ModeInterval interval;
  // Only FROM needs the lower bound of 0; TO gets it from the check that it lies after FROM.
  interval.from = ReadAtLeast(option, parts[0], 0.0, accepted);
  interval.to = ReadNumber(option, parts[1], accepted);
  // Written as a negated comparison so that a NaN on either side is refused too. Equal times are
  // refused as well, since the stretch would be empty.
  if (!(interval.to > interval.from)) {
    Refuse(option, accepted, text);
  }
  // Whether the output lies within the output range is not checked here, where the limits are
  // unknown, but in ReadModes.
  if (withOutput) {
    interval.out = ReadNumber(option, parts[2], accepted);
  }
  return interval;
}

// A default load step falls outside manual mode and hold, where the loop is open and a load is
// no test of it: past the stretch by the settling allowance, or, in a run of given length,
// halfway from the stretch's end to the run's.
double ClearOfModes(const LoopSetup& setup, double at, std::optional<double> allowance) {
  // Two passes, because leaving hold can lead into manual mode, which was checked first. With
  // manual mode 12 to 20, hold 5 to 10 and an allowance of 5, a time of 6 moves to 15 in the first
  // pass and to 25 in the second. Each move goes past the end of its stretch, so no stretch is
  // entered twice and two passes are enough for two stretches.
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::optional<ModeInterval>* stretch : {&setup.manual, &setup.hold}) {
      // A stretch includes its start but not its end: a load step exactly at TO is already clear
      // of it and stays.
      if (!*stretch || at < (*stretch)->from || at >= (*stretch)->to) continue;
      const double to = (*stretch)->to;
      // The allowance tells the two callers apart: UntilSettled passes one, while WithinGivenRun
      // passes none and has set the run's length beforehand.
      if (allowance) {
        at = to + *allowance;
      } else if (to < setup.duration) {
        // In a run of 60 s with a hold from 20 to 40, the default time of 30 becomes (40 + 60) / 2
        // = 50. If the stretch lasts to the end of the run or beyond, there is no later place
        // within the run and the time stays as it is.
        at = (to + setup.duration) / 2.0;
      }
    }
  }
  return at;
}

// A time option in s, or `fallback` when it is not given.
double ReadTime(const Arguments& args, std::string_view option, double fallback) {
  // The lower bound applies to a time given on the command line; the fallback is returned
  // unchecked.
  return args.Has(option) ? ReadAtLeast(option, args.Value(option), 0.0, "a time in s >= 0")
                          : fallback;
}

// --gain, --ti, --td and --tf over the setting's parameters, or over a gain of 1 without one.
PIDParameters ReadParameters(const Arguments& args, const std::optional<SummarySetting>& setting) {
  // Each option replaces its own parameter only. With a setting of gain 2 and integration time 8,
  // --ti 12 gives gain 2 and integration time 12.
  const PIDParameters given = setting ? setting->parameters : PIDParameters{1.0F, 0.0F, 0.0F, 0.0F};
  PIDParameters parameters{};
  // The options are read as double and narrowed to the block's REAL, so the loop and all that is
  // printed about it use the value as REAL holds it.
  parameters.Gain = static_cast<REAL>(
      args.Has("--gain") ? ReadAtLeast("--gain", args.Value("--gain"), 0.0, "a gain >= 0")
                         : given.Gain);
  parameters.IntegrationTime = static_cast<REAL>(ReadTime(args, "--ti", given.IntegrationTime));
  parameters.DerivativeTime = static_cast<REAL>(ReadTime(args, "--td", given.DerivativeTime));
  parameters.FilterTime = static_cast<REAL>(ReadTime(args, "--tf", given.FilterTime));
  return parameters;
}

// Manual mode, with an output within the output range, and hold.
void ReadModes(const Arguments& args, const ControllerSetup& controller, LoopSetup& setup) {
  if (args.Has("--manual")) {
    setup.manual = ReadInterval("--manual", args.Value("--manual"), true);
    // Both limits themselves are allowed as manual outputs. The controller's limits must have been
    // read by now, which LoopCommand sees to.
    if (setup.manual->out < controller.outMin || setup.manual->out > controller.outMax) {
      throw UsageError("--manual: the output " + FormatNumber(setup.manual->out) +
                       " lies outside the output range " + FormatNumber(controller.outMin) +
                       " ... " + FormatNumber(controller.outMax) +
                       "; expected an output within it");
    }
  }
  if (args.Has("--hold")) {
    setup.hold = ReadInterval("--hold", args.Value("--hold"), false);
  }
}

// A run of given --duration: every event must start within it, and a default load step comes
// in its middle.
void WithinGivenRun(const Arguments& args, const PlantSpec& plant,
                    const ControllerSetup& controller, LoopSetup& setup) {
  // The length comes first because ClearOfModes reads setup.duration to place a load step behind a
  // stretch.
  setup.duration = ReadRunLength(args, "--duration", controller);
  // The empty braces are the missing allowance, which makes ClearOfModes go halfway to the end of
  // the run. A run of 60 s without modes gets its load step at 30 s; a load_at of the plant is
  // taken as it is, even inside a stretch.
  setup.loadAt = plant.loadAt.value_or(ClearOfModes(setup, setup.duration / 2.0, {}));
  // With equal start and set values there is no set-point step, so its time is free to lie outside
  // the run. The same holds for the load time when the load is 0.
  if (setup.setValue != setup.startValue) {
    RequireWithinRun("--step-at", setup.stepAt, setup.duration);
  }
  if (setup.load != 0.0) RequireWithinRun("--plant load_at", setup.loadAt, setup.duration);
  // Only the start of a stretch has to lie within the run; manual mode or hold may last beyond its
  // end.
  if (setup.manual) RequireWithinRun("--manual", setup.manual->from, setup.duration);
  if (setup.hold) RequireWithinRun("--hold", setup.hold->from, setup.duration);
}

// Without --duration the run lasts until its last event and then long enough to settle, and a
// default load step comes once the set-point step has had that time.
void UntilSettled(const PlantSpec& plant, const ControllerSetup& controller, LoopSetup& setup) {
  const bool step = setup.setValue != setup.startValue;
  // The allowance depends on the integration time, so the parameters must be in `setup` before
  // this is called.
  const double allowance = SettlingAllowance(plant, setup.parameters.IntegrationTime);
  // With the step at 1 s and an allowance of 50 s, the load step comes at 51 s and the run lasts
  // 101 s. A hold from 40 to 60 would move the load step to 110 s and the end to 160 s. Without a
  // set-point step the load step has nothing to wait for and comes at kEventAt, unless a stretch
  // covers that time.
  setup.loadAt = plant.loadAt.value_or(
      ClearOfModes(setup, step ? setup.stepAt + allowance : kEventAt, allowance));
  // If no event takes place at all, this stays 0 and the run lasts for the allowance alone.
  double last = step ? setup.stepAt : 0.0;
  std::string_view latest = "--step-at";
  // Keeps the latest time together with the option it comes from, so that RequireRunLength gets
  // the option that decides the length. On equal times the one entered first stays.
  const auto later = [&](std::string_view option, double at) {
    if (at > last) {
      last = at;
      latest = option;
    }
  };
  if (setup.load != 0.0) later("--plant load_at", setup.loadAt);
  // For manual mode and hold the end counts, not the start as in a run of given length: the loop
  // is closed again only from there, and the allowance must follow that.
  if (setup.manual) later("--manual", setup.manual->to);
  if (setup.hold) later("--hold", setup.hold->to);
  setup.duration = last + allowance;
  RequireRunLength(latest, setup.duration, controller);
}

// The loop from the options: the PID parameters, the set-point step, manual mode and hold, and
// how long it runs.
LoopSetup ReadLoopSetup(const Arguments& args, const PlantSpec& plant,
                        const ControllerSetup& controller,
                        const std::optional<SummarySetting>& setting) {
  // The order of the steps matters: both run-length functions at the end read the parameters, the
  // set-point step, the modes and the load from `setup`, so all of these are filled in first.
  LoopSetup setup;
  setup.name = "loop";
  setup.parameters = ReadParameters(args, setting);
  ReadTwoDegreeOptions(args, setting, setup);
  setup.startValue =
      args.Has("--start") ? ReadNumber("--start", args.Value("--start"), "a number") : 0.0;
  setup.setValue = ReadSetValue(args, plant, controller);
  setup.stepAt = ReadTime(args, "--step-at", kEventAt);
  ReadModes(args, controller, setup);
  setup.load = plant.load;
  if (args.Has("--duration")) {
    WithinGivenRun(args, plant, controller, setup);
  } else {
    UntilSettled(plant, controller, setup);
  }
  return setup;
}

// Whether `weights` is set decides which block is named here, just as it decides which entries
// RequireLoopEntries asks for and what AddLoopSetup writes. The cycle is held in microseconds:
// 10000 is printed as 0.01 s.
void PrintLoopController(const ControllerSetup& controller, const LoopSetup& setup) {
  const std::string weights = TwoDegreeText(setup);
  std::cout << "controller: " << (setup.weights ? "KorvanPID2DOF" : "KorvanPID") << " in a "
            << FormatSeconds(controller.cycle * 1e-6) << " s task, " << Parameters(setup.parameters)
            << (weights.empty() ? "" : ", " + weights) << ", output "
            << FormatNumber(controller.outMin) << " ... " << FormatNumber(controller.outMax) << " %"
            << (controller.invert ? ", inverted" : "") << "; " << Seconds(setup.duration)
            << " s\n\n";
}

// The figures of a loop in its summary, KorvanPID2DOF's weights with them where it ran.
void AddLoopSetup(JsonWriter& summary, const LoopSetup& setup) {
  AddParameters(summary, setup.parameters);
  // A loop in KorvanPID gets no "block" key at all, so a reader of summary.json has to take the
  // missing key as KorvanPID.
  if (setup.weights) {
    summary.Text("block", "KorvanPID2DOF")
        .Number("ProportionalWeight", setup.weights->proportional)
        .Number("DerivativeWeight", setup.weights->derivative)
        .Number("ErrorDeadBand", setup.deadBand);
  }
  summary.Number("duration_s", setup.duration);
}

// The module's entries the loop calls, checked before anything runs.
void RequireLoopEntries(const Module& module, const PlantSpec& plant, const LoopSetup& setup) {
  // Only the block that will run is required, so a loop without weights does not ask the module
  // for KorvanPID2DOF.
  if (setup.weights) {
    RequireEntries<KorvanPID2DOFInstance>(module);
  } else {
    RequireEntries<KorvanPIDInstance>(module);
  }
  RequirePlantEntries(module, plant);
}

void PrintLoopSetup(const Session& session, const std::optional<SummarySetting>& setting,
                    bool settingsPlant, const PlantSpec& plant, const ControllerSetup& controller,
                    const LoopSetup& setup) {
  session.PrintModule();
  // The line about the setting appears only with --setting, and says whether the plant came from
  // there too or was replaced by --plant.
  if (setting) {
    std::cout << "setting:    " << Echo(setting->name) << " of " << Echo(setting->file)
              << (settingsPlant ? ", with its plant" : "") << "\n";
  }
  PrintPlant(plant);
  PrintLoopController(controller, setup);
}

// The figures of the responses the run judged, a row each; returns the title of the chart,
// which names them.
std::string PrintResponses(const LoopRun& run) {
  const LoopSetup& setup = run.setup;
  std::string title = "PID loop";
  Table table({"<event", "overshoot", "peak dev", "rise/s", "settle/s", "IAE"});
  // A response that was not judged gets neither a row nor a place in the title. A dash marks a
  // figure that does not apply to the event, such as the overshoot of a load step.
  if (run.setPoint) {
    table.Row({"set point " + FormatNumber(setup.startValue) + " -> " +
                   FormatNumber(setup.setValue) + " at " + Seconds(setup.stepAt) + " s",
               Optional(run.setPoint->overshoot, " %"), "-", Optional(run.setPoint->riseTime),
               Optional(run.setPoint->settlingTime), FormatNumber(run.setPoint->iae, 4)});
    title += ": set-point step";
  }
  if (run.load) {
    table.Row({"load " + FormatNumber(setup.load) + " at " + Seconds(setup.loadAt) + " s", "-",
               Optional(run.load->peakDeviation), "-", Optional(run.load->settlingTime),
               FormatNumber(run.load->iae, 4)});
    // The wording depends on whether the set-point step is already in the title: "PID loop:
    // set-point step and load step" with both, "PID loop: load step" with the load alone.
    title += run.setPoint ? " and load step" : ": load step";
  }
  table.Print(std::cout);
  std::cout << "\n";
  return title;
}

void PrintMargins(const std::optional<Robustness>& robustness, const std::string& judgement) {
  Table margins({"Ms", "GM", "PM/deg", "<judgement"});
  margins.Row({SensitivityCell(robustness), GainMarginCell(robustness), PhaseMarginCell(robustness),
               judgement});
  margins.Print(std::cout);
}

// Takes the judgement and the notes ready-made from LoopCommand, so that summary.json holds the
// same text as the terminal.
void WriteLoopSummary(Session& session, const PlantSpec& plant, const ControllerSetup& controller,
                      const LoopRun& run, const std::string& judgement,
                      const std::vector<std::string>& notes) {
  JsonWriter summary = session.BeginSummary("loop");
  AddPlant(summary, plant);
  AddController(summary, controller);
  AddLoopSetup(summary, run.setup);
  AddRobustness(summary, run.result.robustness, judgement);
  AddMetrics(summary, "set_point", run.setPoint);
  AddMetrics(summary, "load", run.load);
  AddNotes(summary, notes);
  summary.End();
  session.WriteSummary(summary);
}

}  // namespace

// Reads and checks all options before the session is created, checks the module's entries before
// the output folder is opened, and only then runs the loop. Keeping this order means that a wrong
// option or an unsuitable module ends the command before it has an output folder.
int LoopCommand(std::span<char* const> words) {
  const Arguments args("loop", kLoopOptions, words);
  if (args.Help()) {
    PrintLoopHelp();
    return 0;
  }
  const std::optional<SummarySetting> setting = ReadSettingOption(args);
  // A plant given with --plant wins over the one stored with the setting; the setting's parameters
  // are used either way.
  const bool settingsPlant = setting && setting->plant && !args.Has("--plant");
  const PlantSpec plant = settingsPlant ? ReadPlant(*setting->plant) : ReadPlantOption(args);
  // The controller's options are read against the plant, and the loop's against both, so these
  // lines cannot change places.
  const ControllerSetup controller = ReadController(args, plant);
  const LoopSetup setup = ReadLoopSetup(args, plant, controller, setting);

  Session session(args);
  RequireLoopEntries(session.TheModule(), plant, setup);
  session.OpenFolder();
  PrintLoopSetup(session, setting, settingsPlant, plant, controller, setup);
  const LoopRun run = RunAndJudge(session, plant, controller, "loop", setup);
  const std::string title = PrintResponses(run);
  const std::optional<Robustness>& robustness = run.result.robustness;
  const std::string judgement = Judgement(robustness, Settles(run));
  PrintMargins(robustness, judgement);
  // Copied, because `run` is const and is still needed for the files below. The notes of the
  // result come first, then those of the judged run, then the one on inversion.
  std::vector<std::string> notes = run.result.notes;
  notes.insert(notes.end(), run.notes.begin(), run.notes.end());
  if (controller.invert) notes.push_back(InvertNote(controller));
  PrintNotes(notes);
  WriteLoop(session, run, title, plant, RobustnessText(robustness, Settles(run)));
  std::cout << "\n" << MetricsHelp() << "\n" << RobustnessHelp() << "\n";
  WriteLoopSummary(session, plant, controller, run, judgement, notes);
  session.PrintClosing();
  // The exit code does not depend on the judgement: a loop that does not settle has still been run
  // and reported.
  return 0;
}

}  // namespace korvan::sim
