/*
 * Checks the options of a replay against the record description of one block and gathers them into
 * a ReplayPlan; it also lists that record's fields. ReadReplayPlan collects the constant values,
 * the fields to write and the column map first, then reads the CSV file with that map and works
 * out the number of calls. Constants and columns are matched by the field's offset in the record,
 * and a field may take its value from a column or a constant, not both. Bad input leaves as a
 * UsageError, so no half-filled plan is returned.
 */
#include "tools/sim/replay_plan.hpp"

#include <algorithm>
#include <iostream>
#include <optional>

#include "tools/sim/errors.hpp"
#include "tools/sim/table.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {

using host::BlockInfo;
using host::FieldInfo;
using host::FieldRole;
using host::FieldType;

std::string EntryOf(const BlockInfo& block) { return "Korvan" + std::string(block.name); }

std::string Join(const std::vector<std::string_view>& names) {
  std::string text;
  for (const std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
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

std::vector<std::string_view> AddressInputs(const BlockInfo& block) {
  std::vector<std::string_view> names;
  for (const FieldInfo& field : block.record.fields) {
    // Only inputs count here. An output that is an address does not stop a replay; Outputs leaves
    // it out instead.
    if (field.role == FieldRole::Input && field.type == FieldType::ADDRESS) {
      names.push_back(field.name);
    }
  }
  return names;
}

namespace {

// "Name=value" of --set or of a line of --params.
Given ReadPair(const BlockInfo& block, std::string_view pair, const std::string& source,
               std::string_view separator) {
  // The first '=' splits the pair, so a further one stays in the value: "Gain = 2" gives the name
  // "Gain" and the text "2".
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

// Keeps each field once in the list. Fields are compared by offset, not by the name typed, so two
// names that resolve to the same place in the record still clash.
void Add(std::vector<Given>& given, Given value, std::string_view separator) {
  for (const Given& earlier : given) {
    if (earlier.field.offset == value.field.offset) {
      // The earlier place is named only if it differs: two --set values share the source "--set",
      // while lines of --params carry their line numbers.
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
    const std::string text = ReadDataFile("--params", path);
    std::size_t line = 0;
    for (std::size_t begin = 0; begin < text.size();) {
      // Without a final newline find gives npos, and the minimum turns that into the end of the
      // text, so the last line is read too.
      const std::size_t end = std::min(text.find('\n', begin), text.size());
      std::string_view content = std::string_view(text).substr(begin, end - begin);
      begin = end + 1;
      ++line;
      // Everything from '#' on is dropped before the pair is split, so a value cannot contain that
      // character.
      content = Trim(content.substr(0, content.find('#')));
      // A file with CRLF line ends can leave a '\r' here. It must go before the test for an empty
      // line, or a blank line would be taken for a pair.
      if (!content.empty() && content.back() == '\r')
        content = Trim(content.substr(0, content.size() - 1));
      if (content.empty()) continue;
      Add(given, ReadPair(block, content, Echo(path) + " line " + std::to_string(line), ", "),
          ", ");
    }
  }
  if (args.Has("--set")) {
    // The --set values get a list of their own so that Add refuses repeats among them, while a
    // field that --params also gives is not a repeat but is replaced below.
    std::vector<Given> set;
    const std::string_view list = args.Value("--set");
    // The <= lets an empty item after a trailing comma through: "Gain=2," yields "Gain=2" and then
    // "", which ReadPair refuses for want of a '='.
    for (std::size_t begin = 0; begin <= list.size();) {
      const std::size_t comma = std::min(list.find(',', begin), list.size());
      Add(set, ReadPair(block, Trim(list.substr(begin, comma - begin)), "--set", " "), " ");
      begin = comma + 1;
    }
    for (Given& value : set) {
      // With Gain=1 in --params and Gain=2 in --set, the first is erased and only Gain=2 remains,
      // so each offset still occurs once.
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
      for (FieldRef& ref : Resolve(block.record, field.name, "")) outputs.push_back(std::move(ref));
    }
  }
  return outputs;
}

// Appends to the outputs already in `written` and must run after them: the check below tells an
// output, which is skipped, from a further field named twice, which is refused.
void AddFields(const Arguments& args, const BlockInfo& block, std::vector<FieldRef>& written) {
  if (!args.Has("--fields")) return;
  const std::string_view list = args.Value("--fields");
  for (std::size_t begin = 0; begin <= list.size();) {
    const std::size_t comma = std::min(list.find(',', begin), list.size());
    for (FieldRef& ref :
         Resolve(block.record, Trim(list.substr(begin, comma - begin)), "--fields")) {
      // The type is compared as well as the offset, since a structure and its first member begin
      // at the same offset.
      const auto same = std::find_if(written.begin(), written.end(), [&](const FieldRef& w) {
        return w.offset == ref.offset && w.type == ref.type;
      });
      // An output is written anyway: naming it too asks for nothing more.
      if (same != written.end() && same->role == FieldRole::Output) continue;
      if (same != written.end()) {
        throw UsageError("--fields " + ref.name +
                         ": given twice; expected each further field once");
      }
      written.push_back(std::move(ref));
    }
    begin = comma + 1;
  }
}

// --columns In=Stellgrad,...: the logged columns that are fields.
std::vector<ColumnMap> ReadColumnMap(const Arguments& args, const BlockInfo& block) {
  std::vector<ColumnMap> map;
  if (!args.Has("--columns")) return map;
  const std::string_view list = args.Value("--columns");
  for (std::size_t begin = 0; begin <= list.size();) {
    const std::size_t comma = std::min(list.find(',', begin), list.size());
    const std::string_view pair = Trim(list.substr(begin, comma - begin));
    const std::size_t equals = pair.find('=');
    // The order of the two tests matters: npos + 1 wraps to 0, so without a '=' the second would
    // look at the whole pair.
    if (equals == std::string_view::npos || Trim(pair.substr(equals + 1)).empty()) {
      Refuse("--columns", "FIELD=COLUMN pairs, such as In=Stellgrad", pair);
    }
    const FieldRef field = ResolveWritable(block, Trim(pair.substr(0, equals)), "--columns");
    for (const ColumnMap& earlier : map) {
      // The resolved name is compared and stored, not the text typed, so ReadReplayCsv receives
      // field names as the record has them.
      if (earlier.field == field.name) {
        throw UsageError("--columns " + field.name + ": given twice; expected each field once");
      }
    }
    map.push_back({field.name, std::string(Trim(pair.substr(equals + 1)))});
    begin = comma + 1;
  }
  return map;
}

}  // namespace

// What replay does with a field, for --list.
std::string Use(const FieldInfo& field) {
  const std::string array = field.count > 1 ? ", as " + ElementName(field.name, 0) + " ... " +
                                                  ElementName(field.name, field.count - 1)
                                            : "";
  // Comes before the switch on the role because an address is neither read from a column nor
  // written, whatever its role.
  if (field.type == FieldType::ADDRESS) {
    return field.role == FieldRole::Input ? "not replayed: an address" : "not written: an address";
  }
  switch (field.role) {
    case FieldRole::Input:
    case FieldRole::Parameter:
      // Enable differs from the other fields because ReadReplayPlan adds it as TRUE when nothing
      // gives it.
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
    // ElementName puts the count where an index would stand, so the type column shows the length
    // of an array.
    if (field.count > 1) type = ElementName(type, field.count);
    table.Row({std::string(field.name), type, std::string(host::RoleName(field.role)), Use(field)});
  }
  table.Print(std::cout);
  // The list is printed even for a block that ReadReplayPlan refuses; this note tells the user so
  // beforehand.
  const std::vector<std::string_view> addresses = AddressInputs(block);
  if (!addresses.empty()) {
    std::cout << "\nnote: " << EntryOf(block) << " takes " << Join(addresses)
              << " by address: replay does not run it\n";
  }
}

// Shows the text as the user typed it rather than the number read from it, so a defaulted Enable
// appears as "Enable=TRUE".
std::string Values(const std::vector<Given>& given) {
  std::string text;
  for (const Given& value : given) {
    text += (text.empty() ? "" : ", ") + value.field.name + "=" + value.text;
  }
  return text;
}

// The plan of a replay from the command line and the CSV file: the block's inputs, the values
// given, the fields written per call and the calls.
ReplayPlan ReadReplayPlan(const Arguments& args, const BlockInfo& block) {
  ReplayPlan plan;
  plan.block = &block;
  // Checked before any other option is read, so a block that cannot be replayed is reported as
  // such and not by a lesser mistake.
  const std::vector<std::string_view> addresses = AddressInputs(block);
  if (!addresses.empty()) {
    throw UsageError("--block: " + EntryOf(block) + " takes " + Join(addresses) +
                     " by address, which no CSV column carries; expected a block whose inputs "
                     "are signals (korvan-sim pwm runs the PWM schedule)");
  }
  const ImportOptions options = ReadImportOptions(args, kDefaultTimeColumn);
  plan.cycleGiven = options.cycle.has_value();
  plan.given = ReadGiven(args, block);
  plan.written = Outputs(block);
  // Must be taken before AddFields appends to the list: the first `outputs` entries are the
  // block's outputs, the rest come from --fields.
  plan.outputs = plan.written.size();
  AddFields(args, block, plan.written);
  const std::vector<ColumnMap> map = ReadColumnMap(args, block);
  if (!args.Has("--csv")) {
    throw UsageError("--csv: needed; expected the CSV file of the inputs (--help describes it)");
  }
  plan.source = std::string(args.Value("--csv"));
  // The contents of the file live only until this call returns; the plan keeps the strings and
  // numbers that ReplayInput owns.
  plan.input = ReadReplayCsv(plan.source, ReadDataFile("--csv", plan.source), block, options, map);
  // A constant and a column for the same field would compete at each call, so the pair is refused,
  // naming both places.
  for (const Given& value : plan.given) {
    for (const CsvColumn& column : plan.input.columns) {
      if (column.field.offset == value.field.offset) {
        throw UsageError(value.source + (value.source == "--set" ? " " : ", ") + value.field.name +
                         ": also column " + std::to_string(column.position) + " of " +
                         Echo(plan.source) + "; expected each field once");
      }
    }
  }
  const FieldRef enable = ResolveWritable(block, "Enable", "Enable");
  const auto gives = [&](const FieldRef& field) {
    return std::any_of(plan.given.begin(), plan.given.end(),
                       [&](const Given& g) { return g.field.offset == field.offset; }) ||
           std::any_of(plan.input.columns.begin(), plan.input.columns.end(),
                       [&](const CsvColumn& c) { return c.field.offset == field.offset; });
  };
  // Added after the check against the columns, and only if neither a constant nor a column gives
  // Enable, so --set Enable=FALSE stands.
  if (!gives(enable)) plan.given.push_back(Given{enable, 1.0, "TRUE", "default"});
  const ReplayInput& input = plan.input;
  plan.start = input.times.empty() ? 0 : input.times.front();
  // Without times there is one call per row. With them the calls fill the time span: times 0,
  // 10000 and 30000 us at a cycle of 10000 us make 30000 / 10000 + 1 = 4 calls from 3 rows. A
  // remainder is dropped, so a last time of 35000 also gives 4. The division needs a cycle other
  // than 0 from ReadReplayCsv.
  plan.calls =
      input.times.empty()
          ? input.rows
          : static_cast<std::size_t>((input.times.back() - input.times.front()) / input.cycle) + 1;
  return plan;
}

}  // namespace korvan::sim
