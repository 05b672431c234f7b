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
#include "tools/sim/record_access.hpp"
#include "tools/sim/replay_chart.hpp"
#include "tools/sim/replay_csv.hpp"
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

constexpr std::string_view kDefaultTimeColumn = "time_s";
// Files larger than this are refused before they are read; a CSV of the most rows is smaller.
constexpr std::uintmax_t kLargestFile = std::uintmax_t{2} << 30;
// Status changes the terminal lists, and summary.json.
constexpr std::size_t kChangesShown = 10;
// Changes past this number are still counted in changeCount, but their details are dropped, which
// bounds the memory of a run whose status flips on every call.
constexpr std::size_t kChangesKept = 1000;
// replay.csv is written in pieces of about this size.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

const OptionSpec kReplayOptions[] = {
    {"--block", "NAME",
     "the block to run, by its name in the list below (PT1) or its entry (KorvanPT1); required"},
    {"--csv", "FILE",
     "the inputs: a header row naming the columns, a column per input or parameter by its field "
     "name (Numerator[0] for an element of an array) and the time column; a row per cycle, or "
     "at any increasing times with --cycle; required"},
    {"--time", "COLUMN", "the column of the time in s; default time_s"},
    {"--cycle", "SECONDS",
     "cycle time of the task in s, a whole number of microseconds; each call takes the last row "
     "at or before its time; default the step of the time column, which must be fixed"},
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

// A value of an input or a parameter from --set, --params or the default.
struct Given {
  FieldRef field;
  double value = 0.0;
  std::string text;    // as given
  std::string source;  // "--set", "params.txt line 3", "default"
};

// A call at which the status code differs from the call before, or at which the same warning names
// other fields. ReplayRun also uses it for the first call that ended with Error.
struct StatusChange {
  std::int64_t at = 0;  // us
  DINT code = 0;
  std::string notFinite;  // the fields the code is about that are not finite, named
};

// Everything settled before the first call. ReadReplayPlan fills it, and the functions that run,
// print and write take it as const. The order of `written` is the column order of replay.csv, and
// its first `outputs` entries are the block's own outputs, so new entries may go only at the end.
struct ReplayPlan {
  const BlockInfo* block = nullptr;
  std::string source;  // the CSV file
  ReplayInput input;
  std::vector<Given> given;
  std::vector<FieldRef> written;  // per call to replay.csv: the outputs, then --fields
  std::size_t outputs = 0;        // of them the block's outputs
  std::size_t calls = 0;
  std::int64_t start = 0;   // us
  bool cycleGiven = false;  // --cycle, not the step of the time column, gives the cycle
};

// signals and signalFields run in parallel: the element at signalFields[s] feeds the sketch of
// signals[s]. PlanSignals appends to both together, and Replay relies on equal indices.
struct ReplayRun {
  std::vector<ChartSignal> signals;
  std::vector<FieldRef> signalFields;
  std::vector<StatusChange> changes;  // the first kChangesKept
  std::size_t changeCount = 0;
  std::optional<StatusChange> error;  // the first call that ended with Error
};

std::string EntryOf(const BlockInfo& block) { return "Korvan" + std::string(block.name); }

std::string Join(const std::vector<std::string_view>& names) {
  std::string text;
  for (const std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// Calls `visit` with a null pointer of the block's record type.
template <class Visit>
decltype(auto) WithRecord(const BlockInfo& block, Visit&& visit) {
// The list macro expands this test for the blocks it names, turning a name known at run time into
// a type: "PT1" calls visit with a null KorvanPT1Instance*. The pointer carries the type and
// nothing else, so a visitor must not dereference it. All branches are compiled, so the visitor
// has to compile for each record type and return the same type for all of them.
#define KORVAN_SIM_VISIT(type, variant, file) \
  if (block.name == #type) return visit(static_cast<Korvan##type##Instance*>(nullptr));
  KORVAN_BLOCKS(KORVAN_SIM_VISIT)
#undef KORVAN_SIM_VISIT
  throw RunError("no record for the block " + std::string(block.name));
}

const BlockInfo& ReadBlock(const Arguments& args) {
  std::vector<std::string_view> names;
  for (const BlockInfo& block : host::kBlocks) names.push_back(block.name);
  if (!args.Has("--block")) {
    throw UsageError("--block: needed; expected one of " + Join(names));
  }
  const std::string_view name = args.Value("--block");
  const BlockInfo* block = FindBlockNamed(name);
  if (block == nullptr) {
    throw UsageError("--block: unknown block '" + Echo(name) + "'; nearest '" +
                     std::string(Nearest(name, names)) + "'; expected one of " + Join(names));
  }
  return *block;
}

// A non-empty result means that replay cannot run the block, since a CSV cell cannot stand for an
// address. ReadReplayPlan refuses such a block, while the help and --list still show it with a
// remark.
std::vector<std::string_view> AddressInputs(const BlockInfo& block) {
  std::vector<std::string_view> names;
  for (const FieldInfo& field : block.record.fields) {
    if (field.role == FieldRole::Input && field.type == FieldType::ADDRESS) {
      names.push_back(field.name);
    }
  }
  return names;
}

// Reads the file in one piece and reports what goes wrong as a UsageError that names the option,
// so a bad path is treated as bad input rather than as a failed run.
std::string ReadWholeFile(std::string_view option, const std::string& path) {
  std::error_code failed;
  const std::string cannot = std::string(option) + ": cannot read '" + Echo(path) + "': ";
  // The overloads with an error_code report a failure through it instead of throwing, which leaves
  // the wording of the message to this function.
  if (!fs::is_regular_file(path, failed)) {
    throw UsageError(cannot + (fs::exists(path, failed) ? "not a file" : "no such file") +
                     "; expected a readable file");
  }
  // The size is checked before the string is allocated, since the buffer takes the full size at
  // once.
  const std::uintmax_t size = fs::file_size(path, failed);
  if (failed || size > kLargestFile) {
    throw UsageError(cannot + (failed ? failed.message() : "larger than 2 GiB") +
                     "; expected a smaller file");
  }
  // Binary mode keeps the bytes read equal to file_size; a translation of line ends would make the
  // count below fall short. Carriage returns therefore stay in the text for the caller to deal
  // with.
  std::ifstream file(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  file.read(text.data(), static_cast<std::streamsize>(size));
  // A file that became shorter after its size was taken ends the read early and is refused here,
  // rather than passed on with zero bytes at its end.
  if (!file || file.gcount() != static_cast<std::streamsize>(size)) {
    throw UsageError(cannot + "reading failed; expected a readable file");
  }
  return text;
}

// "Name=value" of --set or of a line of --params.
Given ReadPair(const BlockInfo& block, std::string_view pair, const std::string& source,
               std::string_view separator) {
  // The first '=' splits the pair, so "Gain=1=2" becomes the name Gain and the text "1=2", which
  // ReadElement refuses as no number.
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) {
    Refuse(source, "Name=value", pair);
  }
  const std::string_view name = Trim(pair.substr(0, equals));
  const std::string_view text = Trim(pair.substr(equals + 1));
  const FieldRef field = ResolveWritable(block, name, source);
  const double value = ReadElement(source + std::string(separator) + field.name, field.type, text);
  return Given{field, value, std::string(text), source};
}

// Two entries are the same field when their offsets are equal; names are not compared. The earlier
// source is mentioned only if it differs, as with two lines of one --params file; within --set it
// would add nothing.
void Add(std::vector<Given>& given, Given value, std::string_view separator) {
  for (const Given& earlier : given) {
    if (earlier.field.offset == value.field.offset) {
      throw UsageError(value.source + std::string(separator) + value.field.name + ": given twice" +
                       (earlier.source == value.source ? "" : ", also at " + earlier.source) +
                       "; expected each field once");
    }
  }
  given.push_back(std::move(value));
}

// The values of --params, then those of --set in their place.
std::vector<Given> ReadGiven(const Arguments& args, const BlockInfo& block) {
  std::vector<Given> given;
  if (args.Has("--params")) {
    const std::string path(args.Value("--params"));
    const std::string text = ReadWholeFile("--params", path);
    // Counts empty lines and comment lines too, so that the number in a message is the line an
    // editor shows.
    std::size_t line = 0;
    for (std::size_t begin = 0; begin < text.size();) {
      // A last line without a newline ends at the end of the text: find then gives npos, and the
      // minimum turns it into the size.
      const std::size_t end = std::min(text.find('\n', begin), text.size());
      std::string_view content = std::string_view(text).substr(begin, end - begin);
      begin = end + 1;
      ++line;
      // The comment goes before the blanks are trimmed: "Gain=2  # plant" becomes "Gain=2".
      // Without a '#' the npos from find leaves the whole line.
      content = Trim(content.substr(0, content.find('#')));
      // A file with CR LF line ends leaves the CR as the last character; it is taken off here, and
      // blanks in front of it go with the second Trim.
      if (!content.empty() && content.back() == '\r')
        content = Trim(content.substr(0, content.size() - 1));
      if (content.empty()) continue;
      Add(given, ReadPair(block, content, Echo(path) + " line " + std::to_string(line), ", "),
          ", ");
    }
  }
  if (args.Has("--set")) {
    // --set is collected in a list of its own first. Add can then refuse a field given twice
    // within --set, while one that --params also gives is replaced below instead of refused.
    std::vector<Given> set;
    const std::string_view list = args.Value("--set");
    // The <= gives a last round for the piece after a trailing comma: "Gain=2," yields an empty
    // second piece, which ReadPair refuses for its missing '='. An empty list is refused the same
    // way.
    for (std::size_t begin = 0; begin <= list.size();) {
      const std::size_t comma = std::min(list.find(',', begin), list.size());
      Add(set, ReadPair(block, Trim(list.substr(begin, comma - begin)), "--set", " "), " ");
      begin = comma + 1;
    }
    for (Given& value : set) {
      // The value from --params is removed before the new one is appended, so a field stands in
      // the list once and the printed values show the one that applies.
      std::erase_if(given, [&](const Given& g) { return g.field.offset == value.field.offset; });
      given.push_back(std::move(value));
    }
  }
  return given;
}

// Every output but addresses, in record order.
std::vector<FieldRef> Outputs(const BlockInfo& block) {
  std::vector<FieldRef> outputs;
  for (const FieldInfo& field : block.record.fields) {
    if (field.role == FieldRole::Output && field.type != FieldType::ADDRESS) {
      // Resolve splits an array or a record into its elements, each of which becomes a column. The
      // place for messages is empty because the name comes from the record itself and so is found.
      for (FieldRef& ref : Resolve(block.record, field.name, "")) outputs.push_back(std::move(ref));
    }
  }
  return outputs;
}

// Appends the elements that --fields names behind the outputs already in `written`. The caller has
// to take the number of outputs before this call, since afterwards the two groups differ only by
// position and role.
void AddFields(const Arguments& args, const BlockInfo& block, std::vector<FieldRef>& written) {
  if (!args.Has("--fields")) return;
  const std::string_view list = args.Value("--fields");
  for (std::size_t begin = 0; begin <= list.size();) {
    const std::size_t comma = std::min(list.find(',', begin), list.size());
    for (FieldRef& ref :
         Resolve(block.record, Trim(list.substr(begin, comma - begin)), "--fields")) {
      const auto same = std::find_if(written.begin(), written.end(), [&](const FieldRef& w) {
        return w.offset == ref.offset && w.type == ref.type;
      });
      // An output is written anyway: naming it too asks for nothing more.
      if (same != written.end() && same->role == FieldRole::Output) continue;
      // Arrays are compared element by element, so for a block with an array State the list
      // "State,State[1]" is refused at State[1], which the whole array already covered.
      if (same != written.end()) {
        throw UsageError("--fields " + ref.name +
                         ": given twice; expected each further field once");
      }
      written.push_back(std::move(ref));
    }
    begin = comma + 1;
  }
}

// What replay does with a field, for --list.
std::string Use(const FieldInfo& field) {
  // An array of 3 named Numerator reads ", as Numerator[0] ... Numerator[2]"; a single value adds
  // nothing.
  const std::string array = field.count > 1 ? ", as " + ElementName(field.name, 0) + " ... " +
                                                  ElementName(field.name, field.count - 1)
                                            : "";
  // Tested before the role, because an address is left out whether it is an input or an output.
  if (field.type == FieldType::ADDRESS) {
    return field.role == FieldRole::Input ? "not replayed: an address" : "not written: an address";
  }
  switch (field.role) {
    case FieldRole::Input:
    case FieldRole::Parameter:
      // TRUE for Enable is the default that ReadReplayPlan adds when neither a column nor a given
      // value sets it; the two must stay in step.
      return "a CSV column, --set or --params" + array + "; default " +
             (field.name == "Enable" ? "TRUE" : "0");
    case FieldRole::Output:
      return "written to replay.csv" + array;
    default:
      return field.type == FieldType::Record
                 ? "--fields, whole or as " + std::string(field.name) + ".MEMBER"
                 : "--fields" + array;
  }
}

void PrintFields(const BlockInfo& block) {
  std::cout << EntryOf(block) << ": the fields of " << block.record.name
            << " and what replay does with each\n\n";
  Table table({"<field", "<type", "<role", "<replay"});
  for (const FieldInfo& field : block.record.fields) {
    std::string type(field.typeName);
    // The bracket holds the length here, not an index: three elements of LREAL read LREAL[3].
    if (field.count > 1) type = ElementName(type, field.count);
    table.Row({std::string(field.name), type, std::string(host::RoleName(field.role)), Use(field)});
  }
  table.Print(std::cout);
  const std::vector<std::string_view> addresses = AddressInputs(block);
  if (!addresses.empty()) {
    std::cout << "\nnote: " << EntryOf(block) << " takes " << Join(addresses)
              << " by address: replay does not run it\n";
  }
}

// The records carry no units; those that the field names state are shown.
std::string Unit(std::string_view name) {
  // Strips the name down to the part that can state a unit: first the record in front of the last
  // dot, then the index, then a trailing "Used". "MaxTimes[1]" becomes "MaxTimes" and gets " / s";
  // "ParametersUsed.Gain" becomes "Gain" and gets none. The dot has to go first, so that "Used" is
  // looked for at the end of the member's name.
  name = name.substr(name.rfind('.') == std::string_view::npos ? 0 : name.rfind('.') + 1);
  name = name.substr(0, name.find('['));
  if (name.ends_with("Used")) name.remove_suffix(4);
  for (const std::string_view seconds : {"Time", "Times", "Period", "Width", "Delay"}) {
    if (name.ends_with(seconds)) return " / s";
  }
  if (name.starts_with("TimeConstant")) return " / s";
  if (name.starts_with("DutyCycle") || name == "Quality") return " / %";
  return "";
}

// The signals of the chart: the columns of the CSV, then what is written, but the status code
// (its values are codes, listed on the terminal and in the subtitle).
void PlanSignals(const ReplayPlan& plan, ReplayRun& run) {
  // The range runs from the first call to the last, hence calls - 1: 1000 calls of 10000 us from 0
  // end at 9.99 s. The sketches take the range when they are made, so the number of calls must be
  // known by then.
  const double from = static_cast<double>(plan.start) * 1e-6;
  const double to =
      from + static_cast<double>(plan.calls - 1) * static_cast<double>(plan.input.cycle) * 1e-6;
  const auto add = [&](const FieldRef& field, SignalKind kind) {
    const std::string_view role = kind == SignalKind::kInput    ? " (CSV)"
                                  : kind == SignalKind::kOutput ? " (output)"
                                                                : " (field)";
    run.signals.push_back(ChartSignal{field.name + Unit(field.name) + std::string(role),
                                      field.type == FieldType::BOOL, kind, Sketch(from, to)});
    run.signalFields.push_back(field);
  };
  for (const CsvColumn& column : plan.input.columns) add(column.field, SignalKind::kInput);
  for (std::size_t w = 0; w < plan.written.size(); ++w) {
    if (plan.written[w].name == "StatusCode") continue;
    // The position tells an output from a further field, which works because Outputs filled the
    // front of the list and AddFields the rest.
    add(plan.written[w], w < plan.outputs ? SignalKind::kOutput : SignalKind::kField);
  }
}

// The calls, each after the inputs of its row are written, with a line of replay.csv after each.
void Replay(const ReplayPlan& plan, unsigned char* record, const std::function<void()>& call,
            std::ofstream& csv, ReplayRun& run, Progress& progress) {
  // Written once, before the first call, whereas the columns are written before each call. The
  // order between the two does not matter, since ReadReplayPlan refuses a field that has both a
  // column and a given value.
  for (const Given& value : plan.given) StoreElement(record, value.field, value.value);
  // Both names lead to a single element, read as [0] below. Resolve throws for a name that is not
  // there, so a block without StatusCode or Error cannot be replayed.
  const std::vector<FieldRef> status = Resolve(plan.block->record, "StatusCode", "");
  const std::vector<FieldRef> error = Resolve(plan.block->record, "Error", "");
  const ReplayInput& input = plan.input;
  std::string text;
  // Room for a full piece and some more, because a line is appended before the size is tested.
  text.reserve(kWritePiece + 4096);
  std::size_t k = 0;
  // Kept from call to call and only moved forward, so finding the rows takes one pass through the
  // file, however many calls there are.
  std::size_t row = 0;
  // Empty until the first call, so that the first code is recorded as a change whatever it is, 0
  // included.
  std::optional<DINT> lastCode;
  std::string lastNotFinite;
  Runtime runtime(progress);
  runtime.AddTask(EntryOf(*plan.block), input.cycle, [&] {
    // Computed from the call number in whole microseconds instead of summed up in seconds, so that
    // long runs collect no rounding error.
    const std::int64_t now = plan.start + static_cast<std::int64_t>(k) * input.cycle;
    // Without times each call takes the next row. With them the last row at or before the call's
    // time holds: rows at 0, 15000 and 40000 us with a cycle of 10000 us give the five calls rows
    // 0, 0, 1, 1 and 2. Rows that fall between two calls are passed over, except for the last of
    // them.
    if (input.times.empty()) {
      row = k;
    } else {
      while (row + 1 < input.rows && input.times[row + 1] <= now) ++row;
    }
    for (const CsvColumn& column : input.columns) {
      StoreElement(record, column.field, column.values[row]);
    }
    call();
    // The line is made after the call, so it pairs the call's time with the outputs that this call
    // produced from its row.
    AppendMicroseconds(text, now);
    for (const FieldRef& field : plan.written) {
      text += ',';
      AppendElement(text, record, field);
    }
    text += '\n';
    // Lines collect in memory and go to the file in large pieces; what is left after the last call
    // is written once the runtime has ended.
    if (text.size() >= kWritePiece) {
      csv.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
    const double seconds = static_cast<double>(now) * 1e-6;
    for (std::size_t s = 0; s < run.signals.size(); ++s) {
      run.signals[s].sketch.Add(seconds, LoadElement(record, run.signalFields[s]));
    }
    const auto code = static_cast<DINT>(LoadElement(record, status[0]));
    // Parameters are taken on edges, so a refusal is named by the call that reports it. Inputs
    // are read on every call: other inputs going bad under the same warning is a change too.
    if (code != lastCode || code == KorvanWarnInputNotFinite) {
      std::string notFinite = host::NotFiniteFields(plan.block->record, record);
      if (code != lastCode || notFinite != lastNotFinite) {
        lastCode = code;
        lastNotFinite = std::move(notFinite);
        // The count before the increment decides, so the first kChangesKept changes are stored
        // while the count goes on.
        if (run.changeCount++ < kChangesKept) run.changes.push_back({now, code, lastNotFinite});
      }
    }
    // Stands after the status handling, so lastNotFinite already belongs to this call's code.
    // Later errors do not replace the first.
    if (!run.error && LoadElement(record, error[0]) != 0.0) {
      run.error = StatusChange{now, code, lastNotFinite};
    }
    // The number of calls ends the run. The time limit given to Run below is one cycle longer than
    // the calls need, so that it does not cut off the last one.
    if (++k == plan.calls) runtime.Stop();
  });
  progress.Begin("replay of " + plan.source,
                 static_cast<double>(plan.calls) * static_cast<double>(input.cycle) * 1e-6);
  runtime.Run(static_cast<double>(plan.calls + 1) * static_cast<double>(input.cycle) * 1e-6);
  // Failures of this and the earlier writes stay in the stream's state, which RunReplay tests
  // after closing the file.
  csv.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string Values(const std::vector<Given>& given) {
  std::string text;
  for (const Given& value : given) {
    text += (text.empty() ? "" : ", ") + value.field.name + "=" + value.text;
  }
  return text;
}

std::string CodeAt(const StatusChange& change) {
  return DescribeStatus(change.code, change.notFinite) + " from " + MicrosecondsText(change.at) +
         " s";
}

void PrintReplayHelp() {
  std::string blocks;
  for (const BlockInfo& block : host::kBlocks) {
    // Pads the name to 18 characters: PT1 gets 15 blanks. The limit of 17 leaves at least one
    // blank after a longer name and keeps the unsigned difference from wrapping round.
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
          Wrap("Bad input, in the CSV file as on the command line (an unknown column with the "
               "nearest field name, an output named as a column, a cell that is no number of "
               "the field's type, a missing or extra cell, a time that does not increase or "
               "is not a whole number of microseconds, a time step that varies without "
               "--cycle), gets one line naming the row and the column, and exit status 2 "
               "before anything runs or is written. Rows are the file's lines, the header "
               "row 1; empty lines and lines starting with # are skipped.",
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

// The plan of a replay from the command line and the CSV file: the block's inputs, the values
// given, the fields written per call and the calls.
ReplayPlan ReadReplayPlan(const Arguments& args, const BlockInfo& block) {
  ReplayPlan plan;
  plan.block = &block;
  const std::vector<std::string_view> addresses = AddressInputs(block);
  if (!addresses.empty()) {
    throw UsageError("--block: " + EntryOf(block) + " takes " + Join(addresses) +
                     " by address, which no CSV column carries; expected a block whose inputs "
                     "are signals (korvan-sim pwm runs the PWM schedule)");
  }
  // Stays empty without --cycle, which tells ReadReplayCsv to take the cycle from the time column;
  // input.cycle holds the result in both cases.
  std::optional<UDINT> cycle;
  if (args.Has("--cycle")) cycle = ReadCycle("--cycle", args.Value("--cycle"));
  plan.cycleGiven = cycle.has_value();
  // The values and the fields are read before the CSV file, so a mistake in the options is
  // reported without first reading a file that may be large.
  plan.given = ReadGiven(args, block);
  plan.written = Outputs(block);
  // Taken before AddFields appends to the same list; later it would count the further fields as
  // outputs.
  plan.outputs = plan.written.size();
  AddFields(args, block, plan.written);
  if (!args.Has("--csv")) {
    throw UsageError("--csv: needed; expected the CSV file of the inputs (--help describes it)");
  }
  plan.source = std::string(args.Value("--csv"));
  plan.input = ReadReplayCsv(plan.source, ReadWholeFile("--csv", plan.source), block,
                             args.Value("--time", kDefaultTimeColumn), cycle);
  // A column is stored before each call and would overwrite the given value from the first one on,
  // so a field with both is refused instead of one being dropped silently. The comparison goes by
  // offset, as in Add.
  for (const Given& value : plan.given) {
    for (const CsvColumn& column : plan.input.columns) {
      if (column.field.offset == value.field.offset) {
        throw UsageError(value.source + (value.source == "--set" ? " " : ", ") + value.field.name +
                         ": also column " + std::to_string(column.position) + " of " +
                         Echo(plan.source) + "; expected each field once");
      }
    }
  }
  // Resolved to a field first, so that a column or a value that sets Enable is recognised by its
  // offset.
  const FieldRef enable = ResolveWritable(block, "Enable", "Enable");
  const auto gives = [&](const FieldRef& field) {
    return std::any_of(plan.given.begin(), plan.given.end(),
                       [&](const Given& g) { return g.field.offset == field.offset; }) ||
           std::any_of(plan.input.columns.begin(), plan.input.columns.end(),
                       [&](const CsvColumn& c) { return c.field.offset == field.offset; });
  };
  // Added as an ordinary given value with the source "default", so it is stored, printed and
  // listed in summary.json like the others. An explicit Enable=FALSE counts as given and stays.
  if (!gives(enable)) plan.given.push_back(Given{enable, 1.0, "TRUE", "default"});
  const ReplayInput& input = plan.input;
  plan.start = input.times.empty() ? 0 : input.times.front();
  // The + 1 counts the call at the first time. The division rounds down, so no call lies beyond
  // the last row: times from 0 to 45000 us with a cycle of 10000 us give 4 + 1 = 5 calls, the last
  // at 40000 us.
  plan.calls =
      input.times.empty()
          ? input.rows
          : static_cast<std::size_t>((input.times.back() - input.times.front()) / input.cycle) + 1;

  return plan;
}

void PrintReplayPlan(const Session& session, const ReplayPlan& plan) {
  const BlockInfo& block = *plan.block;
  const ReplayInput& input = plan.input;
  session.PrintModule();
  std::string columns;
  for (const CsvColumn& column : input.columns) {
    columns += (columns.empty() ? "" : ", ") + column.field.name;
  }
  std::cout << "block:      " << EntryOf(block) << " (Frame " << block.variant << ")\n"
            << "inputs:     " << Echo(plan.source) << ": " << input.rows << " rows of " << columns
            << "\n"
            << "task:       " << FormatSeconds(input.cycle * 1e-6) << " s cycle"
            << (plan.cycleGiven ? "" : " (the step of the time column)") << ", " << plan.calls
            << " calls from " << MicrosecondsText(plan.start) << " s\n"
            << "values:     " << Values(plan.given) << "\n\n";
}

// Every call of the plan, its fields written to replay.csv row by row.
ReplayRun RunReplay(Session& session, const ReplayPlan& plan) {
  const BlockInfo& block = *plan.block;
  ReplayRun run;
  // Has to come before the calls, since Replay feeds the sketches created here and would record no
  // signals without them.
  PlanSignals(plan, run);
  const fs::path csvPath = session.File("replay.csv");
  {
    // Binary mode keeps each line end a single '\n' on Windows too.
    std::ofstream csv(csvPath, std::ios::binary);
    std::string header = "time_s";
    // Goes through the same list in the same order as the cells in Replay, which keeps headings
    // and values together.
    for (const FieldRef& field : plan.written) header += "," + field.name;
    header += '\n';
    csv.write(header.data(), static_cast<std::streamsize>(header.size()));
    WithRecord(block, [&](auto* tag) {
      // The instance lives inside this lambda, and the byte pointer handed to Replay points at its
      // record, so both are valid for the duration of the calls. Replay itself works with offsets
      // and a call function, and so needs no knowledge of the record's type.
      Block<std::remove_pointer_t<decltype(tag)>> instance(session.TheModule());
      Replay(
          plan, reinterpret_cast<unsigned char*>(instance.operator->()), [&] { instance.Call(); },
          csv, run, session.TheProgress());
    });
    // Closed explicitly before the test, because the last buffered bytes are written only then.
    // The stream keeps an earlier failure, so one test covers the header, the pieces and the
    // closing.
    csv.close();
    if (!csv) throw RunError("cannot write " + csvPath.string());
  }

  return run;
}

// The status codes, the table of the signals and the notes.
void PrintReplayRun(const ReplayPlan& plan, const ReplayRun& run) {
  const BlockInfo& block = *plan.block;
  std::cout << "status codes:\n";
  for (std::size_t c = 0; c < std::min(run.changes.size(), kChangesShown); ++c) {
    std::cout << "  " << CodeAt(run.changes[c]) << "\n";
  }
  // Measured by the full count, not by the length of the stored list: 1500 changes print 10 and
  // report 1490 more, of which summary.json holds the first 1000.
  if (run.changeCount > kChangesShown) {
    std::cout << "  ... " << run.changeCount - kChangesShown
              << " changes more (summary.json lists the first " << kChangesKept << ")\n";
  }
  std::cout << "\n";
  Table table({"<signal", "first", "last", "lowest", "highest"});
  for (const ChartSignal& signal : run.signals) {
    const Sketch& s = signal.sketch;
    // An empty sketch has no first, last, lowest or highest value to ask for, so the row shows
    // dashes.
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
  if (run.error) {
    std::cout << "note: " << EntryOf(block) << " reported an error: " << CodeAt(*run.error) << "\n";
  }
}

// replay.svg and summary.json.
void WriteReplayFiles(Session& session, const ReplayPlan& plan, const ReplayRun& run) {
  const BlockInfo& block = *plan.block;
  const ReplayInput& input = plan.input;
  std::string codes;
  // The chart's subtitle has room for a few codes: the first three are named, and "; ..." follows
  // when changeCount says there were more.
  for (std::size_t c = 0; c < std::min<std::size_t>(run.changes.size(), 3); ++c) {
    codes += (codes.empty() ? "" : "; ") + CodeAt(run.changes[c]);
  }
  const double from = static_cast<double>(plan.start) * 1e-6;
  // The same range as in PlanSignals, so the time axis of the chart fits the sketches drawn on it.
  const double to = from + static_cast<double>(plan.calls - 1) * input.cycle * 1e-6;
  WriteReplayChart(session.File("replay.svg"), EntryOf(block) + " replay of " + Echo(plan.source),
                   {std::to_string(plan.calls) + " calls in a " +
                        FormatSeconds(input.cycle * 1e-6) + " s task; " + Values(plan.given),
                    "StatusCode: " + codes + (run.changeCount > 3 ? "; ..." : "")},
                   run.signals, from, to);

  // List and Object open a level and End closes it, so each must be matched before the next part
  // begins. The chained calls below often close one list and open the next in a single statement.
  JsonWriter summary = session.BeginSummary("replay");
  summary.Text("block", EntryOf(block))
      .Text("csv", plan.source)
      .Number("rows", static_cast<double>(input.rows))
      .Number("calls", static_cast<double>(plan.calls))
      .Number("cycle_s", input.cycle * 1e-6)
      .Number("start_s", from)
      .Number("end_s", to);
  summary.List("values");
  for (const Given& value : plan.given) {
    summary.Object()
        .Text("field", value.field.name)
        .Number("value", value.value)
        .Text("from", value.source)
        .End();
  }
  // Closes the list of values before the list of status changes opens beside it.
  summary.End().List("status");
  for (const StatusChange& change : run.changes) {
    summary.Object()
        .Number("code", change.code)
        .Text("text", DescribeStatus(change.code, change.notFinite))
        .Number("from_s", static_cast<double>(change.at) * 1e-6)
        .End();
  }
  // Gives the full number of changes, which may exceed the entries listed above, since these stop
  // at kChangesKept.
  summary.End().Number("status_changes", static_cast<double>(run.changeCount));
  summary.List("signals");
  for (const ChartSignal& signal : run.signals) {
    const Sketch& s = signal.sketch;
    summary.Object().Text("signal", signal.label);
    // A signal with an empty sketch is listed by its name alone, as JSON without figures rather
    // than with invented ones.
    if (!s.Empty()) {
      summary.Number("first", s.First())
          .Number("last", s.Last())
          .Number("lowest", s.Lowest())
          .Number("highest", s.Highest());
    }
    summary.End();
  }
  // The first End closes the list of signals, the last one the summary itself, which must be
  // complete before it is written.
  summary.End().Flag("error", run.error.has_value()).End();
  session.WriteSummary(summary);
}

}  // namespace

// Runs the command in an order that keeps bad input from leaving files behind: the whole plan, CSV
// included, is read and checked before the session opens its folder. Errors leave as exceptions;
// the return value covers runs that got to the end.
int ReplayCommand(std::span<char* const> words) {
  const Arguments args("replay", kReplayOptions, words);
  if (args.Help()) {
    PrintReplayHelp();
    return 0;
  }
  const BlockInfo& block = ReadBlock(args);
  // Answered before the plan is read, so --list needs --block but no --csv, and also works for a
  // block that replay cannot run.
  if (args.Has("--list")) {
    PrintFields(block);
    return 0;
  }
  const ReplayPlan plan = ReadReplayPlan(args, block);
  Session session(args);
  // Checks the module for the entries of this block's record type before the folder is opened, so
  // a module that lacks them is reported ahead of any output.
  WithRecord(block, [&](auto* tag) {
    RequireEntries<std::remove_pointer_t<decltype(tag)>>(session.TheModule());
  });
  session.OpenFolder();
  PrintReplayPlan(session, plan);
  const ReplayRun run = RunReplay(session, plan);
  PrintReplayRun(plan, run);
  WriteReplayFiles(session, plan, run);
  session.PrintClosing();
  // An error reported by the block shows in the exit status only after the files are written, so
  // the run that led to it can still be examined.
  return run.error ? kExitRunFailed : 0;
}

}  // namespace korvan::sim
