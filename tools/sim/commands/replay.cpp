// korvan-sim replay: one block of the module driven call by call from a CSV file of inputs, as
// the PLC task would drive it from the logged plant, with every output written per call.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/record_fields.hpp"
#include "tools/sim/block.hpp"
#include "tools/sim/cli.hpp"
#include "tools/sim/commands.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/options.hpp"
#include "tools/sim/record_access.hpp"
#include "tools/sim/replay_chart.hpp"
#include "tools/sim/replay_csv.hpp"
#include "tools/sim/replay_plan.hpp"
#include "tools/sim/session.hpp"
#include "tools/sim/status_text.hpp"
#include "tools/sim/table.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

namespace fs = std::filesystem;
using host::BlockInfo;
using host::FieldInfo;
using host::FieldRole;
using host::FieldType;

// Status changes the terminal lists, and summary.json.
constexpr std::size_t kChangesShown = 10;
// This bounds the memory: a status that flips on every call of a long log would otherwise keep an
// entry per call. The counting goes on beyond it, see changeCount.
constexpr std::size_t kChangesKept = 1000;
// replay.csv is written in pieces of about this size.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

// Shared by the parsing and the help text. The rules stated here, such as which source of a value
// wins, are carried out where the plan is read, so the wording has to follow that code.
const OptionSpec kReplayOptions[] = {
    {"--block", "NAME",
     "the block to run, by its name in the list below (PT1) or its entry (KorvanPT1); required"},
    {"--csv", "FILE",
     "the inputs: a header row naming the columns, a column per input or parameter by its field "
     "name (Numerator[0] for an element of an array) and the time column; a row per cycle, or "
     "at any increasing times with --cycle; required"},
    {"--time", "COLUMN",
     "the time column; default time_s, else a column named as a time (Zeit, Time [ms], "
     "Timestamp, ...)"},
    {"--cycle", "SECONDS",
     "cycle time of the task in s, a whole number of microseconds; each call takes the last row "
     "at or before its time; default the step of the time column, which must be fixed"},
    {"--columns", "LIST",
     "logged columns taken as fields, FIELD=COLUMN,... (In=Stellgrad); a column whose name is no "
     "field (nor near one) is a measured trace, drawn beside the outputs; default none"},
    kSeparatorOption,
    kDecimalOption,
    kEmptyOption,
    kTimeUnitOption,
    kTimeToleranceOption,
    {"--set", "LIST",
     "values of inputs and parameters that no column gives, Name=value,...; BOOL as 0, 1, TRUE "
     "or FALSE; default 0, Enable TRUE; over --params"},
    {"--params", "FILE", "values as --set takes them, one Name=value a line, # starts a comment"},
    {"--fields", "LIST",
     "further fields to write per call, such as State[0], a whole array (State) or a member "
     "(ParametersUsed.Gain); default none, every output is written anyway"},
    {"--list", "",
     "list the fields of the block's record and what replay does with each, and stop"},
    kOutOption,
    kModuleOption,
};

// A status code together with the call that first showed it. The same type also holds the first
// error, where the time is that of the failing call, even if the code had been reported earlier.
struct StatusChange {
  std::int64_t at = 0;  // us
  DINT code = 0;
  std::string notFinite;  // the fields the code is about that are not finite, named
};

// What the calls leave behind for the terminal, the chart and summary.json. PlanSignals fills the
// three signal vectors before the first call, and Observe then adds to the sketches and the
// status. The vectors run in parallel: index s means the same signal in each, so an entry must be
// added to all three or to none.
struct ReplayRun {
  std::vector<ChartSignal> signals;
  // Per signal: the field it reads from the record, or the measured column it draws.
  std::vector<FieldRef> signalFields;
  // Null for a signal read from the record. Otherwise it points into the plan's measured columns,
  // so the plan must outlive the run and its columns must not be moved.
  std::vector<const MeasuredColumn*> signalMeasured;
  std::vector<StatusChange> changes;  // the first kChangesKept
  // Counts changes that were not kept as well, so it can be larger than changes.size(); the
  // difference tells the printing code that the list is cut.
  std::size_t changeCount = 0;
  std::optional<StatusChange> error;  // the first call that ended with Error
};

// Calls `visit` with a null pointer of the block's record type.
template <class Visit>
decltype(auto) WithRecord(const BlockInfo& block, Visit&& visit) {
// Expands to one comparison per block, turning a name known at run time into a type known at
// compile time. The pointer carries only that type and must not be dereferenced. As the return
// type is deduced, visit has to return the same type for every block.
#define KORVAN_SIM_VISIT(type, variant, file) \
  if (block.name == #type) return visit(static_cast<Korvan##type##Instance*>(nullptr));
  KORVAN_BLOCKS(KORVAN_SIM_VISIT)
#undef KORVAN_SIM_VISIT
  throw RunError("no record for the block " + std::string(block.name));
}

// The records carry no units; those that the field names state are shown.
std::string Unit(std::string_view name) {
  // Only the last member counts, without its index: ParametersUsed.TimeConstant[0] becomes
  // TimeConstant[0] here and TimeConstant on the next line, which then gives " / s". A name
  // without a dot is taken from its start.
  name = name.substr(name.rfind('.') == std::string_view::npos ? 0 : name.rfind('.') + 1);
  name = name.substr(0, name.find('['));
  // A field that reports the value in use has the unit of the one it reports: PeriodUsed is looked
  // up as Period.
  if (name.ends_with("Used")) name.remove_suffix(4);
  // The match is on the end of the name, so the plural needs its own entry: a name ending in Times
  // does not end in Time.
  for (const std::string_view seconds : {"Time", "Times", "Period", "Width", "Delay"}) {
    if (name.ends_with(seconds)) return " / s";
  }
  // Matched on the start, because the word Time is not at the end of such a name and a number or
  // other suffix may follow.
  if (name.starts_with("TimeConstant")) return " / s";
  if (name.starts_with("DutyCycle") || name == "Quality") return " / %";
  return "";
}

// The signals of the chart: the columns of the CSV, then what is written, but the status code
// (its values are codes, listed on the terminal and in the subtitle).
void PlanSignals(const ReplayPlan& plan, ReplayRun& run) {
  // The span from the first call to the last, not to the end of the last cycle: 5 calls of 10000
  // us from 0 give 0 to 0.04 s. It counts on a plan with at least one call.
  const double from = static_cast<double>(plan.start) * 1e-6;
  const double to =
      from + static_cast<double>(plan.calls - 1) * static_cast<double>(plan.input.cycle) * 1e-6;
  // Appends to all three vectors of the run at once, which keeps their indices together for
  // signals that come from the record.
  const auto add = [&](const FieldRef& field, SignalKind kind) {
    const std::string_view role = kind == SignalKind::kInput    ? " (CSV)"
                                  : kind == SignalKind::kOutput ? " (output)"
                                                                : " (field)";
    // True for the integer types only; BOOL has a flag of its own in the signal.
    const bool whole = field.type != FieldType::BOOL && field.type != FieldType::REAL &&
                       field.type != FieldType::LREAL;
    run.signals.push_back(ChartSignal{field.name + Unit(field.name) + std::string(role),
                                      field.type == FieldType::BOOL, kind, Sketch(from, to),
                                      whole});
    run.signalFields.push_back(field);
    run.signalMeasured.push_back(nullptr);
  };
  for (const CsvColumn& column : plan.input.columns) add(column.field, SignalKind::kInput);
  // The loop variable must stay a reference: its address is stored below, and that of a copy would
  // be dangling after the iteration.
  for (const MeasuredColumn& column : plan.input.measured) {
    const std::string unit = column.unit.empty() ? "" : " / " + column.unit;
    run.signals.push_back(ChartSignal{column.name + unit + " (measured)", false,
                                      SignalKind::kMeasured, Sketch(from, to)});
    // An empty field as a placeholder, so that the signals added after the measured ones keep the
    // same index in all vectors. Observe does not read it, since it tests the measured pointer
    // first.
    run.signalFields.push_back(FieldRef{});
    run.signalMeasured.push_back(&column);
  }
  // The plan lists the outputs first and the fields asked for with --fields after them. With
  // plan.outputs = 4, indices 0 to 3 are outputs and index 4 is the first further field.
  for (std::size_t w = 0; w < plan.written.size(); ++w) {
    // Left out of the signals only; AppendCall still writes the code to replay.csv on every call.
    if (plan.written[w].name == "StatusCode") continue;
    add(plan.written[w], w < plan.outputs ? SignalKind::kOutput : SignalKind::kField);
  }
}

// The status the calls have reported so far: a change is listed once.
struct StatusTrack {
  FieldRef status;  // StatusCode
  FieldRef error;   // Error
  // Empty until the first call, so whatever code that call reports differs from it and is listed.
  // The list of changes therefore starts with the first call, even when all is well.
  std::optional<DINT> lastCode;
  std::string lastNotFinite;
};

// The line of replay.csv for the call at `now`: the time and every field written.
void AppendCall(std::string& text, const ReplayPlan& plan, const unsigned char* record,
                std::int64_t now) {
  // The columns come from the same loop over plan.written as the header in RunReplay. Both must
  // keep the same order and leave out the same fields, or the values end up under the wrong names.
  AppendMicroseconds(text, now);
  for (const FieldRef& field : plan.written) {
    text += ',';
    AppendElement(text, record, field);
  }
  text += '\n';
}

// What the call at `now` leaves for the chart and the terminal: each signal's value, and the
// status when it changed.
void Observe(const ReplayPlan& plan, const unsigned char* record, std::int64_t now, std::size_t row,
             StatusTrack& track, ReplayRun& run) {
  const double seconds = static_cast<double>(now) * 1e-6;
  // Fields are read after the call, so an output shows what this call produced. A measured trace
  // is not in the record and comes straight from the CSV row the call was given.
  for (std::size_t s = 0; s < run.signals.size(); ++s) {
    const MeasuredColumn* measured = run.signalMeasured[s];
    run.signals[s].sketch.Add(seconds, measured != nullptr
                                           ? measured->values[row]
                                           : LoadElement(record, run.signalFields[s]));
  }
  // The element is loaded as a double, which holds every 32-bit integer exactly, so the cast back
  // loses nothing.
  const auto code = static_cast<DINT>(LoadElement(record, track.status));
  // Parameters are taken on edges, so a refusal is named by the call that reports it. Inputs
  // are read on every call: other inputs going bad under the same warning is a change too.
  if (code != track.lastCode || code == KorvanWarnInputNotFinite) {
    // The record is searched for values that are not finite only when the code is new or is the
    // input warning; on the other calls the search is saved.
    std::string notFinite = host::NotFiniteFields(plan.block->record, record);
    // With the warning unchanged, the names decide: if first one input is NaN and later a second
    // one too, the code is the same but the list of names differs, and a second entry is made.
    if (code != track.lastCode || notFinite != track.lastNotFinite) {
      track.lastCode = code;
      track.lastNotFinite = std::move(notFinite);
      // The count goes up whether or not the entry is kept: the 1000th change is still stored, the
      // 1001st is only counted.
      if (run.changeCount++ < kChangesKept) run.changes.push_back({now, code, track.lastNotFinite});
    }
  }
  // Only the first error is kept. This comes after the tracking above because lastNotFinite then
  // belongs to the code of this very call and not to the one before.
  if (!run.error && LoadElement(record, track.error) != 0.0) {
    run.error = StatusChange{now, code, track.lastNotFinite};
  }
}

// The calls, each after the inputs of its row are written, with a line of replay.csv after each.
void Replay(const ReplayPlan& plan, unsigned char* record, const std::function<void()>& call,
            std::ofstream& csv, ReplayRun& run, Progress& progress) {
  // Stored once, before the first call, so that the values are already there when the block first
  // sees Enable. The loop below rewrites only the fields that have a column, so nothing else here
  // overwrites these.
  for (const Given& value : plan.given) StoreElement(record, value.field, value.value);
  // Resolve returns a list of elements, and for a plain field the first is the one wanted. Looking
  // both up once saves a search by name on every call.
  StatusTrack track{Resolve(plan.block->record, "StatusCode", "")[0],
                    Resolve(plan.block->record, "Error", "")[0],
                    {},
                    {}};
  const ReplayInput& input = plan.input;
  std::string text;
  // Room for a full piece and the line that takes it over the limit, since the size is tested only
  // after a line is added. A longer line is no error; the string just grows.
  text.reserve(kWritePiece + 4096);
  std::size_t k = 0;
  std::size_t row = 0;
  Runtime runtime(progress);
  // The task captures the locals of this function by reference. They stay alive because Run,
  // further down, makes the calls before the function returns.
  runtime.AddTask(EntryOf(*plan.block), input.cycle, [&] {
    // Computed from the number of the call in whole microseconds, so no rounding error builds up
    // over a long replay: from 0 with a cycle of 10000, call 3 is at 30000.
    const std::int64_t now = plan.start + static_cast<std::int64_t>(k) * input.cycle;
    // Without times the rows lie on the cycle and each call takes the next one. With times, the
    // last row at or before now is held: for rows at 0, 25000 and 40000 and a cycle of 10000, the
    // calls up to 20000 use row 0, the one at 30000 row 1 and the one at 40000 row 2. The row only
    // moves forward, so the times must increase, and the last row is held to the end.
    if (input.times.empty()) {
      row = k;
    } else {
      while (row + 1 < input.rows && input.times[row + 1] <= now) ++row;
    }
    // The inputs must be in the record before the call, or the block would work on those of the
    // row before and the outputs would be one cycle late.
    for (const CsvColumn& column : input.columns) {
      StoreElement(record, column.field, column.values[row]);
    }
    call();
    AppendCall(text, plan, record, now);
    // Writing in large pieces saves a call to the stream per line, and clearing the text
    // afterwards lets the next piece be built in the same string.
    if (text.size() >= kWritePiece) {
      csv.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
    Observe(plan, record, now, row, track, run);
    // The count goes up only after the line and the signals have used k, and the call that reaches
    // plan.calls is the last: it has been written and observed before the runtime is told to stop.
    if (++k == plan.calls) runtime.Stop();
  });
  progress.Begin("replay of " + plan.source,
                 static_cast<double>(plan.calls) * static_cast<double>(input.cycle) * 1e-6);
  // One cycle more than the calls need, so that the end of the time span cannot cut off the last
  // call; the Stop in the task ends the run. For 100 calls of 0.01 s the span is 1.01 s.
  runtime.Run(static_cast<double>(plan.calls + 1) * static_cast<double>(input.cycle) * 1e-6);
  // The rest that did not fill a piece; for a short replay this is the whole table.
  csv.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// One wording for the terminal's list, the error note and the chart's subtitle.
std::string CodeAt(const StatusChange& change) {
  return DescribeStatus(change.code, change.notFinite) + " from " + MicrosecondsText(change.at) +
         " s";
}

void PrintReplayHelp() {
  std::string blocks;
  for (const BlockInfo& block : host::kBlocks) {
    // Pads the names to a column of 18: PT1 gets 15 spaces. The minimum keeps the count from going
    // below zero, so a name of 17 letters or more still gets one space before its entry.
    blocks += "  " + std::string(block.name) +
              std::string(18 - std::min<std::size_t>(17, block.name.size()), ' ') + EntryOf(block) +
              (AddressInputs(block).empty() ? ""
                                            : ": not replayed, its inputs come by address "
                                              "(pwm runs it)") +
              "\n";
  }
  std::cout << HelpText(
      "korvan-sim replay --block NAME --csv FILE [OPTIONS]",
      "Runs one block of the module, through its entry as a PLC task calls it, on a CSV file "
      "of inputs: logged plant data, say, before commissioning. Each row gives the inputs "
      "(and any parameter) of a call by the fields' names; the values of --set and --params "
      "stay as given; Enable is TRUE from the first call unless a column or --set says "
      "otherwise, and parameters are taken as the block takes them, on the edges of Enable "
      "and Update. Writes replay.csv (time_s and every output per call, REAL and LREAL in "
      "the shortest form that reads back to the same bits, BOOL 0 or 1), replay.svg (the "
      "signals against time) and summary.json, and prints each status code the block "
      "reported, naming the fields it is about that are not finite. Cells nan, inf and -inf "
      "pass to the block as logged: it refuses such a parameter and shows the warning "
      "0x80F00437 for such an input sample (the filters, the time delay and the limiter run "
      "on the last good input, the controllers and tuners hold their outputs, the pulse "
      "blocks take NaN and -inf as 0 % and inf as 100 %, the level controller keeps its "
      "level on nan).",
      kReplayOptions,
      "blocks:\n" + blocks + "\n" +
          Wrap("The file may be a data logger's export as it is written: cells separated by "
               "commas, semicolons or tabs, a decimal comma, units in the header "
               "(\"Temperatur [°C]\"), a time in s, ms or min or as a time of day (with a "
               "date, or going on past midnight), times written as floats (rounded onto the "
               "rows' step within --time-tolerance), CRLF line ends, a UTF-8 byte-order mark; "
               "the line 'read:' says what was assumed. A column that is no field of the block "
               "(nor near one's name) is a measured trace, shown beside the outputs; --columns "
               "takes one as a field.",
               0) +
          "\n\n" +
          Wrap("Bad input, in the CSV file as on the command line (a column that misspells a "
               "field, with the nearest field name, an output named as a column, a cell that is "
               "no number of the field's type, a number of the other decimal mark, a missing or "
               "extra cell, an empty cell without --empty hold, a time that does not increase "
               "or lies off the rows' step beyond the tolerance, a time step that varies "
               "without --cycle, a NUL byte or UTF-16 text), gets one line naming the row and "
               "the column, and exit status 2 before anything runs or is written. Rows are the "
               "file's lines, the header row 1; empty lines and lines starting with # are "
               "skipped.",
               0) +
          "\n\nexample:\n  korvan-sim replay --block PT1 --csv plant.csv --set "
          "Gain=2,TimeConstant=5\n  with plant.csv:  time_s,In\n                   "
          "0,0\n                   0.01,1\n                   ...\n\n" +
          Wrap("exit status: 0 done; 1 the block reported an error in a call (the files are "
               "written all the same), or a run failed; 2 bad input (one line names it; "
               "nothing is written).",
               0) +
          "\n");
}

// Printed before the first call, so the user can see how the file was understood even if the run
// then fails.
void PrintReplayPlan(const Session& session, const ReplayPlan& plan) {
  const BlockInfo& block = *plan.block;
  const ReplayInput& input = plan.input;
  session.PrintModule();
  std::string columns;
  for (const CsvColumn& column : input.columns) {
    columns += (columns.empty() ? "" : ", ") + column.field.name;
    // The header is added only where it differs from the field it was matched to: with --columns
    // In=Stellgrad the line shows In (Stellgrad), while a column named In shows just In.
    if (column.header != column.field.name) columns += " (" + column.header + ")";
  }
  std::string measured;
  for (const MeasuredColumn& column : input.measured) {
    measured += (measured.empty() ? "" : ", ") + column.header;
  }
  std::cout << "block:      " << EntryOf(block) << " (Frame " << block.variant << ")\n"
            << "inputs:     " << Echo(plan.source) << ": " << input.rows << " rows of " << columns
            << "\n";
  // The lines for measured columns and for assumptions appear only when there is something to say.
  if (!measured.empty()) std::cout << "measured:   " << measured << "\n";
  if (!input.assumed.empty()) std::cout << "read:       " << input.assumed << "\n";
  std::cout << "task:       " << FormatSeconds(input.cycle * 1e-6) << " s cycle"
            << (plan.cycleGiven ? "" : " (the step of the time column)") << ", " << plan.calls
            << " calls from " << MicrosecondsText(plan.start) << " s\n"
            << "values:     " << Values(plan.given) << "\n\n";
}

// Every call of the plan, its fields written to replay.csv row by row.
ReplayRun RunReplay(Session& session, const ReplayPlan& plan) {
  const BlockInfo& block = *plan.block;
  ReplayRun run;
  // Has to come before the calls: Observe goes over the signals set up here, and without them the
  // chart and the table would be empty.
  PlanSignals(plan, run);
  const fs::path csvPath = session.File("replay.csv");
  {
    // Binary mode keeps the line ends as a single line feed on every platform, so the same replay
    // gives the same bytes.
    std::ofstream csv(csvPath, std::ios::binary);
    std::string header = "time_s";
    for (const FieldRef& field : plan.written) header += "," + field.name;
    header += '\n';
    csv.write(header.data(), static_cast<std::streamsize>(header.size()));
    // Only the type of tag is used, to create the block's record. The instance lives inside this
    // lambda, so all calls work on the same record and its state carries over from call to call.
    WithRecord(block, [&](auto* tag) {
      Block<std::remove_pointer_t<decltype(tag)>> instance(session.TheModule());
      // The fields are known only at run time, so Replay gets the record as plain bytes, with the
      // call wrapped so that it needs no record type either.
      Replay(
          plan, reinterpret_cast<unsigned char*>(instance.operator->()), [&] { instance.Call(); },
          csv, run, session.TheProgress());
    });
    // Closing first flushes what the stream still buffers, so a full disk shows in the test below.
    // A failed write leaves the stream in its failed state, so this one test covers the header and
    // every piece.
    csv.close();
    if (!csv) throw RunError("cannot write " + csvPath.string());
  }

  return run;
}

// The status codes, the table of the signals and the notes.
void PrintReplayRun(const ReplayPlan& plan, const ReplayRun& run) {
  const BlockInfo& block = *plan.block;
  std::cout << "status codes:\n";
  // At most 10 lines, however many were kept. With 25 changes the first 10 are listed and the next
  // line says "15 changes more".
  for (std::size_t c = 0; c < std::min(run.changes.size(), kChangesShown); ++c) {
    std::cout << "  " << CodeAt(run.changes[c]) << "\n";
  }
  if (run.changeCount > kChangesShown) {
    std::cout << "  ... " << run.changeCount - kChangesShown
              << " changes more (summary.json lists the first " << kChangesKept << ")\n";
  }
  std::cout << "\n";
  Table table({"<signal", "first", "last", "lowest", "highest"});
  for (const ChartSignal& signal : run.signals) {
    const Sketch& s = signal.sketch;
    // An empty sketch has no first or lowest value to ask for, so the row shows dashes and the
    // signal still appears in the table.
    if (s.Empty()) {
      table.Row({signal.label, "-", "-", "-", "-"});
    } else {
      table.Row({signal.label, FormatNumber(s.First()), FormatNumber(s.Last()),
                 FormatNumber(s.Lowest()), FormatNumber(s.Highest())});
    }
  }
  table.Print(std::cout);
  for (const ChartSignal& signal : run.signals) {
    if (signal.sketch.NotFinite() > 0) {
      std::cout << "note: " << signal.label << " is not finite in " << signal.sketch.NotFinite()
                << " calls\n";
    }
  }
  // Repeated at the end because the failing call may lie beyond the changes listed above.
  if (run.error) {
    std::cout << "note: " << EntryOf(block) << " reported an error: " << CodeAt(*run.error) << "\n";
  }
}

// replay.svg and summary.json.
void WriteReplayFiles(Session& session, const ReplayPlan& plan, const ReplayRun& run) {
  const BlockInfo& block = *plan.block;
  const ReplayInput& input = plan.input;
  std::string codes;
  // The subtitle has room for a few codes only. With 5 changes it shows three and ends in "; ...",
  // the test for which uses the full count.
  for (std::size_t c = 0; c < std::min<std::size_t>(run.changes.size(), 3); ++c) {
    codes += (codes.empty() ? "" : "; ") + CodeAt(run.changes[c]);
  }
  // The same span as in PlanSignals, worked out again here for the chart's axis; a change to one
  // has to be made to the other, or the curves and the axis no longer agree.
  const double from = static_cast<double>(plan.start) * 1e-6;
  const double to = from + static_cast<double>(plan.calls - 1) * input.cycle * 1e-6;
  WriteReplayChart(session.File("replay.svg"), EntryOf(block) + " replay of " + Echo(plan.source),
                   {std::to_string(plan.calls) + " calls in a " +
                        FormatSeconds(input.cycle * 1e-6) + " s task; " + Values(plan.given),
                    "StatusCode: " + codes + (run.changeCount > 3 ? "; ..." : "")},
                   run.signals, from, to);

  JsonWriter summary = session.BeginSummary("replay");
  summary.Text("block", EntryOf(block))
      .Text("csv", plan.source)
      .Number("rows", static_cast<double>(input.rows))
      .Number("calls", static_cast<double>(plan.calls))
      .Number("cycle_s", input.cycle * 1e-6)
      .Number("start_s", from)
      .Number("end_s", to);
  // Each value is written with its source, so a reader can tell which option or file it came from.
  summary.List("values");
  for (const Given& value : plan.given) {
    summary.Object()
        .Text("field", value.field.name)
        .Number("value", value.value)
        .Text("from", value.source)
        .End();
  }
  summary.End().List("status");
  // Holds at most the first kChangesKept changes. The full count follows as status_changes, and a
  // count larger than the list shows that it was cut.
  for (const StatusChange& change : run.changes) {
    summary.Object()
        .Number("code", change.code)
        .Text("text", DescribeStatus(change.code, change.notFinite))
        .Number("from_s", static_cast<double>(change.at) * 1e-6)
        .End();
  }
  summary.End().Number("status_changes", static_cast<double>(run.changeCount));
  summary.List("signals");
  for (const ChartSignal& signal : run.signals) {
    const Sketch& s = signal.sketch;
    summary.Object().Text("signal", signal.label);
    // A signal with an empty sketch keeps its entry with the name alone, so the list has the same
    // signals in the same order as the table.
    if (!s.Empty()) {
      summary.Number("first", s.First())
          .Number("last", s.Last())
          .Number("lowest", s.Lowest())
          .Number("highest", s.Highest());
    }
    summary.End();
  }
  // The first End closes the list of signals, so the error flag lands in the outer object, which
  // the second End closes.
  summary.End().Flag("error", run.error.has_value()).End();
  session.WriteSummary(summary);
}

}  // namespace

int ReplayCommand(std::span<char* const> words) {
  const Arguments args("replay", kReplayOptions, words);
  if (args.Help()) {
    PrintReplayHelp();
    return 0;
  }
  const BlockInfo& block = ReadBlock(args);
  // Handled before the plan is read, because listing the fields needs just the block: it works
  // without --csv and without opening a session.
  if (args.Has("--list")) {
    PrintFields(block);
    return 0;
  }
  // The CSV file and all values are read and checked in full here, ahead of the session, so bad
  // input ends the command before anything runs or is written.
  const ReplayPlan plan = ReadReplayPlan(args, block);
  Session session(args);
  // The type of the block's record selects the entries to look for, and this happens before the
  // output folder is opened.
  WithRecord(block, [&](auto* tag) {
    RequireEntries<std::remove_pointer_t<decltype(tag)>>(session.TheModule());
  });
  session.OpenFolder();
  PrintReplayPlan(session, plan);
  // The result keeps pointers into plan, which is declared earlier in this function and so
  // outlives it.
  const ReplayRun run = RunReplay(session, plan);
  PrintReplayRun(plan, run);
  WriteReplayFiles(session, plan, run);
  session.PrintClosing();
  // An error reported by the block changes only the exit status: by now the table and all files
  // have been written, as they are what shows where it went wrong.
  return run.error ? kExitRunFailed : 0;
}

}  // namespace korvan::sim
