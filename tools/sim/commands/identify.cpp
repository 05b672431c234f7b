// korvan-sim identify: a process model from a logged step or relay test. The library's own tuner
// runs over the data, as it would have run on the plant, and KorvanRobustTuning forms the
// recommended setting from its record as a PLC program's would; a first-order-plus-dead-time
// model is fitted to the data by least squares, and both settings are judged on it.
#include "tools/sim/identify.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/cli.hpp"
#include "tools/sim/commands.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/options.hpp"
#include "tools/sim/session.hpp"
#include "tools/sim/table.hpp"
#include "tools/sim/terminal.hpp"
#include "tools/sim/values.hpp"
#include "tools/sim/verdict.hpp"

namespace korvan::sim {
namespace {

// The one table serves twice: IdentifyCommand parses the command line against it and
// PrintIdentifyHelp prints it. An option added or renamed here changes both, but the names read in
// Identify ("--test", "--setpoint") are spelled out there again and must follow.
const OptionSpec kIdentifyOptions[] = {
    {"--csv", "FILE",
     "the logged test, as loggers write it (see below): a time column and a column each of the "
     "input and the process value; required"},
    {"--input", "COLUMN",
     "the column of the input the test drove (the manipulated variable, the controller's or "
     "tuner's output), by its header with or without the unit; required"},
    {"--measured", "COLUMN", "the column of the process value it measured; required"},
    {"--setpoint", "COLUMN|VALUE",
     "relay test: the set value the relay switched around, a column or a number; default the "
     "centre of the process value where the relay switched"},
    {"--test", "step|relay",
     "the kind of test; default the one the input shows: a relay switches it four times or more "
     "between a few levels, a step changes it once from rest"},
    {"--time", "COLUMN",
     "the time column; default time_s, else a column named as a time (Zeit, Time [ms], ...)"},
    {"--cycle", "SECONDS",
     "the cycle of the task the tuner runs in, a whole number of microseconds; each call takes "
     "the last row at or before its time; default the step of the time column"},
    kSeparatorOption,
    kDecimalOption,
    kEmptyOption,
    kTimeUnitOption,
    kTimeToleranceOption,
    {"--out", "DIR",
     "folder for identify.csv, identify.svg and summary.json, created once the data holds a test "
     "(so that data without one leaves nothing behind); default korvan-sim-out in the current "
     "folder"},
    kModuleOption,
};

// The words for the line "test:". A test is held as indices into the data: from is where the
// stretch starts, begin where the input first moves, and end one past the last call, hence end - 1
// for the last time. With from at 0 s and begin at 60 s a step reads "at 60 s, after 60 s at
// rest".
std::string TestText(const IdentifyData& data, const TestStretch& test) {
  const std::string at = FormatNumber(data.time[test.begin]) + " s";
  if (test.kind == TestKind::kStep) {
    return "a step of " + data.inputName + " from " + FormatNumber(test.before) + " to " +
           FormatNumber(test.after) + " at " + at + ", after " +
           FormatNumber(data.time[test.begin] - data.time[test.from]) +
           " s at rest; the response until " + FormatNumber(data.time[test.end - 1]) + " s";
  }
  // Every kind but the step ends up here, so a third TestKind would be described as a relay.
  return "a relay of " + data.inputName + " between " + FormatNumber(test.low) + " and " +
         FormatNumber(test.high) + " from " + at + ", " + std::to_string(test.switches) +
         " switches around the set value " + FormatNumber(test.setValue) +
         (test.inverted ? " (reverse-acting: Invert)" : "");
}

// The words for the line "tuner:". The agreement is given even where the tuner found nothing,
// because it helps to explain the failure that follows it.
std::string TunerText(const TestStretch& test, const DataTuning& tuning) {
  const TuningResult& r = tuning.result;
  const std::string block =
      test.kind == TestKind::kStep ? "KorvanStepTuning" : "KorvanOscillationTuning";
  // agreement is a fraction of 1: 0.982 prints as 98.2 %.
  std::string text = block + " over the data (its Out the logged input in " +
                     FormatNumber(100.0 * tuning.agreement, 3) + " % of the calls): ";
  // The figures below are printed for a found result only; a failed one gives its reason in their
  // place.
  if (!r.found) return text + r.failure;
  // measuredGain and measuredTime are shared by both tuners, and the kind of test decides what
  // they mean: Ks and T_sum after a step, Ku and Tu after a relay.
  return text +
         (test.kind == TestKind::kStep ? "Ks " + FormatNumber(r.measuredGain, 4) + ", T_sum "
                                       : "Ku " + FormatNumber(r.measuredGain, 4) + ", Tu ") +
         FormatNumber(r.measuredTime, 4) + " s, quality " + FormatNumber(r.quality, 3) + " %";
}

// A reverse-acting process answers a step with a change the other way; a relay test says so
// itself.
bool ReverseActing(const Identified& found) {
  if (found.test.kind == TestKind::kRelay) return found.test.inverted;
  const KorvanStepTuningInstance& step = found.tuning.result.stepRecord;
  // The change of the process value since rest times the height of the step: a negative product
  // means they have opposite signs. From 80 at rest to 60 after a step of +10 gives -20 * 10 =
  // -200, so reverse-acting; from 80 to 95 gives +150, so not. A product of zero counts as not
  // reverse-acting.
  return (step.ActValue - step.SettledValue) * step.StepHeightUsed < 0.0F;
}

// KorvanRobustTuning on the tuner's record, handed over as a PLC program would: the step test's
// suffices; the relay's, for a process that does not integrate, needs the step test's Ks too.
void RecommendOnRecord(const Module& module, Identified& found) {
  // Leaves either recommended set or a reason in noRecommendation, and Notes relies on that: it
  // prints the one or the other. Needs found.test and found.tuning filled in.
  const TuningResult& tuned = found.tuning.result;
  if (!tuned.found) {
    found.noRecommendation = "it rests on the tuner's result, which the data does not give";
    return;
  }
  const bool step = found.test.kind == TestKind::kStep;
  DINT refusal = 0;
  // Exactly one of the two records is handed over and the other pointer is null, so the block's
  // answer rests on the test that was really made. The cycle goes in as whole microseconds, not as
  // the seconds used for the fit.
  found.recommended =
      RecommendFrom(module, step ? &tuned.stepRecord : nullptr, step ? nullptr : &tuned.relayRecord,
                    false, found.data.cycleMicroseconds, &refusal);
  if (!found.recommended) {
    // The status is the one the call left in refusal. Only a relay test gets the hint at a step
    // test, since after a step there would be nothing to add.
    found.noRecommendation =
        "KorvanRobustTuning refused the tuner's record: " + DescribeStatus(refusal) +
        (step ? "" : "; a logged step test of the process gives it");
  }
}

// Fills in the result step by step, and the order matters: the test is found in the data, the
// tuner runs over that test, the fit takes the same stretch, and the acting direction and the
// recommendation are read from the tuner's record.
Identified Identify(const Arguments& args, Session& session) {
  Identified found;
  found.data = ReadIdentifyData(args);
  // Left empty without --test, which leaves the choice of the kind to FindTest.
  std::optional<TestKind> kind;
  if (args.Has("--test")) {
    const std::string_view test = args.Value("--test");
    // Other words have to end here, because the next line takes whatever is not "step" for a
    // relay.
    if (test != "step" && test != "relay") Refuse("--test", "step or relay", test);
    kind = test == "step" ? TestKind::kStep : TestKind::kRelay;
  }
  std::optional<double> setValue;
  const std::string_view setpoint = args.Value("--setpoint");
  // A column goes before a number: the text is read as a number only if the data has no set value
  // column. So --setpoint 80 sets setValue to 80, while the name of a column leaves it empty and
  // the values come from the data.
  if (!setpoint.empty() && found.data.setpointName.empty()) {
    setValue = ReadNumber("--setpoint", setpoint, "a column or a number");
  }
  found.test = FindTest(found.data, kind, setValue);
  // All three blocks are asked for before the first one runs, so a module lacking
  // KorvanRobustTuning is noticed before the tuner has gone through the data. Data without a test
  // is refused earlier still, by FindTest.
  RequireEntries<KorvanStepTuningInstance, KorvanOscillationTuningInstance,
                 KorvanRobustTuningInstance>(session.TheModule());
  found.tuning = TuneOnData(session.TheModule(), found.data, found.test, session.TheProgress());
  const std::size_t from = found.test.from;
  const std::size_t to = found.test.end;
  // The fit sees the test alone, the half-open range from ... end, in which index 0 is the call at
  // from. With from = 100 and end = 700 both copies hold 600 values; they must be cut alike, since
  // the fit pairs input and measured value by index.
  const std::vector<double> input(found.data.input.begin() + static_cast<long>(from),
                                  found.data.input.begin() + static_cast<long>(to));
  const std::vector<double> measured(found.data.measured.begin() + static_cast<long>(from),
                                     found.data.measured.begin() + static_cast<long>(to));
  // A step test begins at rest on the input before the step; a relay may begin anywhere.
  const bool freeStart = found.test.kind == TestKind::kRelay;
  // found.noFit takes the reason if no model comes back; PrintIdentified prints it in place of the
  // model.
  found.fit = FitFirstOrderDeadTime(input, measured, found.data.cycle, freeStart, found.noFit);
  // Has to follow TuneOnData: for a step the answer is worked out from the tuner's record.
  found.invert = ReverseActing(found);
  RecommendOnRecord(session.TheModule(), found);
  return found;
}

// The settings to compare, the tuner's own first and the recommended one after it. The list may
// hold none, one or both, and it goes to the console table and to WriteIdentified alike.
std::vector<Judged> Settings(const Identified& found) {
  std::vector<Judged> settings;
  const TuningResult& tuned = found.tuning.result;
  // Without a fitted model there is nothing to judge on, so the setting is still listed but its
  // robustness stays empty.
  const auto on = [&](const PIDParameters& p) {
    return found.fit ? RobustnessOn(found.fit->model, p, found.data.cycle) : std::nullopt;
  };
  if (tuned.found) {
    settings.push_back({MethodName(tuned.method), tuned.parameters,
                        found.test.kind == TestKind::kStep ? "the T-sum rule" : "the relay's rule",
                        on(tuned.parameters)});
  }
  if (found.recommended) {
    settings.push_back({"recommended", found.recommended->parameters, FromText(*found.recommended),
                        on(found.recommended->parameters)});
  }
  return settings;
}

void PrintIdentified(const Session& session, const Identified& found,
                     const std::vector<Judged>& settings) {
  const IdentifyData& data = found.data;
  session.PrintModule();
  // Rows are those of the file, calls those of the task, and the two differ when --cycle is not
  // the step of the rows: with a row each second and a cycle of 0.5 s, two calls take each row and
  // there are about twice as many calls.
  std::cout << "data:       " << Echo(data.source) << ": " << data.rows << " rows, "
            << data.inputName << " (input) and " << data.measuredName << " (measured) in a "
            << FormatSeconds(data.cycle) << " s task, " << data.input.size() << " calls\n";
  if (!data.assumed.empty()) std::cout << "read:       " << data.assumed << "\n";
  std::cout << "test:       " << TestText(data, found.test) << "\n"
            << "tuner:      " << TunerText(found.test, found.tuning) << "\n";
  if (found.fit) {
    // The times named are those of the first and last call of the stretch cut out for the fit, so
    // the percentage and the residual speak of the test and not of the whole file.
    std::cout << "model:      " << ModelText(found.fit->model) << " by least squares over "
              << FormatNumber(data.time[found.test.from]) << " ... "
              << FormatNumber(data.time[found.test.end - 1]) << " s: explains "
              << FormatNumber(100.0 * found.fit->explained, 4) << " % of the variation of "
              << data.measuredName << ", residual " << FormatNumber(found.fit->residualRms, 3)
              << " rms\n\n";
  } else {
    std::cout << "model:      no first-order model with dead time: " << found.noFit << "\n\n";
  }
  // The headings and the cells of each row below go by position, ten of each; a new column needs
  // its place in both.
  Table table({"<setting", "Gain", "Ti/s", "Td/s", "Tf/s", "<from", "Ms", "GM", "PM/deg",
               "<judgement on the model"});
  for (const Judged& s : settings) {
    const PIDParameters& p = s.parameters;
    // The cell functions take the robustness as it is, empty or not; the judgement is asked for
    // only when there is a model, and the row says so otherwise.
    table.Row({s.name, FormatNumber(p.Gain, 4), Seconds(p.IntegrationTime),
               Seconds(p.DerivativeTime), Seconds(p.FilterTime), s.from,
               SensitivityCell(s.robustness), GainMarginCell(s.robustness),
               PhaseMarginCell(s.robustness),
               found.fit ? Judgement(s.robustness, true) : "no model to judge it on"});
  }
  // With no setting the table would be a bare heading, so it is left out.
  if (!settings.empty()) table.Print(std::cout);
}

// Notes are made once as text and used twice, printed and handed to WriteIdentified, so that
// console and files say the same.
std::vector<std::string> Notes(const Session& session, const Identified& found) {
  std::vector<std::string> notes;
  const TuningResult& tuned = found.tuning.result;
  if (found.recommended) {
    notes.push_back("recommended: " + RecommendationText(*found.recommended) +
                    (found.invert ? ", with Invert (the process is reverse-acting)" : ""));
    const std::string caution = BlockCaution(*found.recommended);
    if (!caution.empty()) notes.push_back("caution: " + caution);
  } else {
    notes.push_back("no recommended setting: " + found.noRecommendation);
  }
  // The name has to be one that Settings gives to a row, as loop looks it up in the summary:
  // "recommended" if there is one, else the tuner's method, else null for no setting at all.
  const char* tryIt = found.recommended ? "recommended"
                      : tuned.found     ? MethodName(tuned.method)
                                        : nullptr;
  // Both are needed, the model as the plant and a setting to run on it. The null check also guards
  // the std::string made from tryIt.
  if (found.fit && tryIt != nullptr) {
    notes.push_back(std::string("try it on the model: korvan-sim loop --setting ") + tryIt +
                    " --summary " + session.Folder().string() + "/summary.json (the plant \"" +
                    PlantText(found.fit->model) + "\" comes with it)");
  }
  // An agreement of 0.92 gives the note with "8 %"; 0.95 or more gives none. It is a remark only
  // and does not touch the exit status.
  if (found.tuning.agreement < 0.95) {
    notes.push_back("the tuner's relay or step departs from the logged input in " +
                    FormatNumber(100.0 * (1.0 - found.tuning.agreement), 3) +
                    " % of the calls: the test was not made by it, or not in this cycle; its "
                    "figures rest on the logged process value all the same");
  }
  return notes;
}

// The text describes behaviour settled elsewhere, such as the exit status in IdentifyCommand, and
// has to be changed along with it. The example stands outside Wrap, which keeps its command on a
// line of its own.
void PrintIdentifyHelp() {
  std::cout << HelpText(
      "korvan-sim identify --csv FILE --input COLUMN --measured COLUMN [OPTIONS]",
      "Finds a process model in a logged step or relay test. The library's own tuner runs "
      "over the data as it would have run on the plant (KorvanStepTuning with its rest window "
      "ending where the step begins, KorvanOscillationTuning with the relay's levels and set "
      "value), so that its figures are those the field would give; a first-order model with "
      "dead time, K e^(-L s) / (1 + T s), is fitted to the whole test by least squares. The "
      "recommended setting is what KorvanRobustTuning forms from the tuner's record, as a PLC "
      "program would: from a step test, the AMIGO rule on the step tuner's model; a relay test "
      "alone gives the block no Ks for a process that does not integrate, and a note then "
      "says so. Both settings are judged on the least-squares model (Ms, gain and phase "
      "margin). Writes identify.csv, identify.svg (the measured trace beside the model's "
      "response) and summary.json, whose settings and plant korvan-sim loop --setting NAME "
      "--summary FILE takes.",
      kIdentifyOptions,
      Wrap("The file is read as loggers write it: cells separated by commas, semicolons or "
           "tabs, a decimal comma, units in the header (\"Temperatur [°C]\"), a time in s, "
           "ms or as a time of day (with a date, or going on past midnight), times written "
           "as floats (rounded onto the rows' step within --time-tolerance), CRLF line ends, "
           "a UTF-8 byte-order mark; the line 'read:' says what was assumed. Columns other "
           "than those named are not read. Data that holds no test (an input that does not "
           "change, a step without rest or response, a relay without oscillation) is refused "
           "with a line that says what is missing.",
           0) +
          "\n\nexample:\n  korvan-sim identify --csv examples/data/oven-step.csv --input "
          "Stellgrad --measured Temperatur\n\n" +
          Wrap("exit status: 0 a model and the tuner's figures found; 1 the tuner found "
               "nothing in the data, or no model fits it (the files are written all the "
               "same); 2 bad input or no test in the data (one line says why; nothing is "
               "written).",
               0) +
          "\n");
}

}  // namespace

// Help is answered before a Session exists. After that the work runs from finding to printing to
// writing, all from the one const result.
int IdentifyCommand(std::span<char* const> words) {
  const Arguments args("identify", kIdentifyOptions, words);
  if (args.Help()) {
    PrintIdentifyHelp();
    return 0;
  }
  Session session(args);
  const Identified found = Identify(args, session);
  // Opened only after Identify has returned: bad input or data without a test throws before this
  // and leaves no folder behind.
  session.OpenFolder();
  const std::vector<Judged> settings = Settings(found);
  PrintIdentified(session, found, settings);
  const std::vector<std::string> notes = Notes(session, found);
  PrintNotes(notes);
  WriteIdentified(session, found, settings, notes);
  session.PrintClosing();
  // Success takes both the model and the tuner's figures; a missing recommendation alone still
  // gives 0. The files are written by now, so a run that ends with kExitRunFailed here leaves them
  // to look into.
  return found.fit && found.tuning.result.found ? 0 : kExitRunFailed;
}

}  // namespace korvan::sim
