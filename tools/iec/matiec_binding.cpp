#include "tools/iec/matiec_binding.hpp"

#include <cctype>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "korvan_status.h"
#include "tools/iec/st_text.hpp"

namespace korvan::iec {
namespace {

using host::BlockInfo;
using host::FieldInfo;
using host::FieldRole;
using host::FieldType;

// The address fields that point at a table of channels, with the table's ST type: korvan.h says
// what they point at in words only. As references (REF_TO, iec2c -r), the program passes REF() of
// a table of its own and reads the block's by index. A table the block holds has `count` elements
// (a field of the record), fewer than the ST type's 500: its reference output points at a copy
// of the type's size inside the function block, so that no index an ST program can write reaches
// beyond what the function block owns.
struct TableType {
  std::string_view type;
  std::string_view element;
};
constexpr TableType kChannelTypes[] = {{"KorvanChannelREAL", "REAL"},
                                       {"KorvanChannelBOOL", "BOOL"}};
struct ChannelTable {
  std::string_view field;
  std::string_view type;
  std::string_view count;  // outputs: the record's count of the block's table, "" for inputs
};
constexpr ChannelTable kChannelTables[] = {
    {"DutyCycleAddress", "KorvanChannelREAL", ""},
    {"PowerAddress", "KorvanChannelREAL", ""},
    {"PulseOutAddress", "KorvanChannelBOOL", "Channels.ChannelCount"},
    {"DutyCycleOutAddress", "KorvanChannelREAL", "Channels.ChannelCount"},
};

// The address fields through which a block reads another block's record (KorvanRobustTuning the
// tuners'), with the block whose record it is. matiec has no reference to a function block, so
// that block's function block puts out the address of the record it stores, RecordAddress, and
// the program hands that over.
constexpr std::pair<std::string_view, std::string_view> kRecordsOfBlocks[] = {
    {"StepTuning", "StepTuning"},
    {"OscillationTuning", "OscillationTuning"},
};
constexpr std::string_view kRecordAddress = "RecordAddress";

// The block whose record an address field points at, or "".
std::string_view RecordBlockOf(const FieldInfo& field) {
  for (const auto& [name, block] : kRecordsOfBlocks) {
    if (field.type == FieldType::ADDRESS && name == field.name) {
      return block;
    }
  }
  return "";
}

bool RecordReadByOthers(const BlockInfo& block) {
  for (const auto& [name, reader] : kRecordsOfBlocks) {
    if (reader == block.name) {
      return true;
    }
  }
  return false;
}

// The table of an address field, or nullptr for a plain address.
const ChannelTable* ChannelTableOf(const FieldInfo& field) {
  for (const ChannelTable& table : kChannelTables) {
    if (field.type == FieldType::ADDRESS && table.field == field.name) {
      return &table;
    }
  }
  return nullptr;
}

std::string_view ElementOf(std::string_view tableType) {
  for (const TableType& table : kChannelTypes) {
    if (table.type == tableType) {
      return table.element;
    }
  }
  throw std::runtime_error("no channel type " + std::string(tableType));
}

// A variable's name in the C that iec2c writes: upper case.
std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return upper;
}

// The function block's copy of a table the block holds: PulseOutAddress's is PulseOut.
std::string CopyName(const FieldInfo& field) {
  std::string name(field.name);
  constexpr std::string_view kSuffix = "Address";
  if (name.ends_with(kSuffix)) {
    name.erase(name.size() - kSuffix.size());
  }
  return name;
}

// A duration parameter in seconds (its comment gives the unit) is also taken as TIME, in the
// input of this name.
constexpr std::string_view kTimeSuffix = "_T";

bool IsDuration(const FieldInfo& field, const docs::HeaderComments& comments,
                const BlockInfo& block) {
  return field.role == FieldRole::Parameter && field.type == FieldType::REAL && field.count == 1 &&
         docs::DescribeField(field, block.variant,
                             docs::CommentOf(comments, block.record.name, field.name))
                 .unit == "s";
}

// The field's type in the binding: its own, except that an address is a reference to its table
// of channels, or else an LWORD (wide enough for a pointer on any target), an output only: an ST
// program has no other way to make an address.
std::string BindingTypeOf(const FieldInfo& field) {
  if (field.type == FieldType::Record) {
    throw std::runtime_error("the binding has no way to pass the record field " +
                             std::string(field.name));
  }
  if (field.type != FieldType::ADDRESS) {
    return TypeOf(field);
  }
  if (const ChannelTable* table = ChannelTableOf(field)) {
    if ((field.role == FieldRole::Output) == table->count.empty()) {
      throw std::runtime_error(
          "the table " + std::string(field.name) +
          (table->count.empty() ? " is an output without a count" : " is an input with a count"));
    }
    return "REF_TO " + std::string(table->type);
  }
  if (field.role != FieldRole::Output && RecordBlockOf(field).empty()) {
    throw std::runtime_error("the address input " + std::string(field.name) +
                             " has no table type in kChannelTables");
  }
  return "LWORD";
}

std::string BindingSection(const BlockInfo& block, std::string_view section,
                           const docs::HeaderComments& comments) {
  std::string out = std::string(section) + "\n";
  for (const FieldInfo& field : block.record.fields) {
    if (SectionOf(field.role) != section) {
      continue;
    }
    std::string line = "  " + std::string(field.name) + " : " + BindingTypeOf(field) + ";";
    if (!RecordBlockOf(field).empty()) {
      line += " (* parameter: RecordAddress of the program's Korvan" +
              std::string(RecordBlockOf(field)) + ", 0 = none *)";
    } else if (field.role == FieldRole::Parameter) {
      line += " (* parameter: taken over on an edge *)";
    } else if (field.type == FieldType::ADDRESS) {
      line += field.role != FieldRole::Output ? " (* REF() of the program's table *)"
              : ChannelTableOf(field) == nullptr
                  ? " (* an address; 0 while there is none *)"
                  : " (* a copy of the block's table; NULL while it has none *)";
    }
    out += line + "\n";
    if (IsDuration(field, comments, block)) {
      out += "  " + std::string(field.name) + std::string(kTimeSuffix) + " : TIME; (* " +
             std::string(field.name) + " as TIME; T#0s leaves the REAL in force *)\n";
    }
  }
  if (section == "VAR_OUTPUT" && RecordReadByOthers(block)) {
    out += "  " + std::string(kRecordAddress) +
           " : LWORD; (* the address of Record, for a block that reads it *)\n";
  }
  return out + "END_VAR\n";
}

// The exact REAL seconds of a TIME (seconds and nanoseconds): the nanoseconds are whole numbers,
// exact in LREAL below 2^53 (104 days), and one division and one narrowing round them to the
// nearest REAL, as a REAL literal of the same seconds is rounded (the LREAL quotient cannot fall on
// a REAL rounding boundary that the exact quotient misses: it lies closer to the quotient than
// any such boundary a whole number of nanoseconds can approach).
std::string SecondsOf(const std::string& time) {
  return "(REAL)(((LREAL)" + time + ".tv_sec * 1e9 + (LREAL)" + time + ".tv_nsec) / 1e9)";
}

// One copy between the function block's variable and the record's field, element by element for
// an array; `in` copies into the record.
std::string BindingCopy(const FieldInfo& field, bool in, bool duration) {
  const std::string name(field.name);
  const std::string var = Upper(field.name);
  const bool array = field.count > 1;
  const std::string index = array ? "[i]" : "";
  const std::string element = array ? ", .table[i]" : "";
  std::string copy;
  if (in && duration) {
    const std::string time = "GetFbVar(" + var + Upper(kTimeSuffix) + ")";
    copy = "record->" + name + " = " + time + ".tv_sec != 0 || " + time + ".tv_nsec != 0\n    ? " +
           SecondsOf(time) + "\n    : GetFbVar(" + var + ");";
  } else if (in) {
    copy = "record->" + name + index + " = " +
           (field.type == FieldType::ADDRESS ? "(ADDRESS)" : "") + "GetFbVar(" + var + element +
           ");";
  } else if (const ChannelTable* table = ChannelTableOf(field)) {
    // The block's table, count elements of it, into the copy; what the last call copied beyond
    // that is cleared, so the copy never shows a channel the block does not have.
    const std::string copyVar = Upper(CopyName(field));
    const std::string countVar = copyVar + "COUNT";
    const std::string elementType(ElementOf(table->type));
    return "  {\n    const " + elementType + " *table = (const " + elementType + " *)record->" +
           name + ";\n    const int count = table == NULL ? 0 : record->" +
           std::string(table->count) + " < " + std::to_string(KORVAN_MAX_CHANNELS) + " ? record->" +
           std::string(table->count) + " : " + std::to_string(KORVAN_MAX_CHANNELS) +
           ";\n    const int end = count > GetFbVar(" + countVar + ") ? count : GetFbVar(" +
           countVar + ");\n    for (int i = 0; i < end; ++i) SetFbVar(" + copyVar +
           ", i < count ? table[i] : 0, .table[i]);\n    SetFbVar(" + countVar +
           ", (UINT)count);\n    SetFbVar(" + var + ", table == NULL ? NULL : &GetFbVar(" +
           copyVar + "));\n  }\n";
  } else {
    const std::string_view cast = field.type == FieldType::ADDRESS ? "(LWORD)" : "";
    copy =
        "SetFbVar(" + var + ", " + std::string(cast) + "record->" + name + index + element + ");";
  }
  if (array) {
    return "  for (int i = 0; i < " + std::to_string(field.count) + "; ++i) " + copy + "\n";
  }
  return "  " + copy + "\n";
}

// The compile-time checks that the record fits its storage and is aligned in it, in C11 and in
// C++11: a runtime may compile the C that iec2c writes either way.
std::string RecordChecks(const std::string& record) {
  const std::string fits =
      "sizeof(" + record + ") <= sizeof GetFbVar(RECORD).table, \"" + record + " fits Record\"";
  const std::string aligned = "(" + record + ") <= ";
  return "#ifdef __cplusplus\n  static_assert(" + fits + ");\n  static_assert(alignof" + aligned +
         "alignof(LWORD), \"Record is aligned for " + record + "\");\n#else\n  _Static_assert(" +
         fits + ");\n  _Static_assert(_Alignof" + aligned +
         "_Alignof(LWORD), \"Record is aligned for " + record + "\");\n#endif\n";
}

// The tables the block holds, whose reference outputs point at copies in the function block;
// refused where a field of the record has the name of such a copy, or the binding's storage.
std::vector<const FieldInfo*> HeldTables(const BlockInfo& block, const std::string& entry) {
  if (HasField(block.record, "Record") || HasField(block.record, kRecordAddress)) {
    throw std::runtime_error(entry + " has a field named Record or " + std::string(kRecordAddress) +
                             ", the binding's storage");
  }
  std::vector<const FieldInfo*> held;
  for (const FieldInfo& field : block.record.fields) {
    if (const ChannelTable* table = ChannelTableOf(field); table && !table->count.empty()) {
      if (HasField(block.record, CopyName(field)) ||
          HasField(block.record, CopyName(field) + "Count")) {
        throw std::runtime_error(entry + " has a field named as the copy of " +
                                 std::string(field.name));
      }
      held.push_back(&field);
    }
  }
  return held;
}

std::string BindingComment(const BlockInfo& block, const docs::HeaderComments& comments,
                           const std::string& entry) {
  bool durations = false;
  for (const FieldInfo& field : block.record.fields) {
    durations = durations || IsDuration(field, comments, block);
  }
  return Comment(
      entry +
          " for a runtime that compiles ST to C with matiec (iec2c): the block's inputs and "
          "outputs under their names in " +
          std::string(block.record.name) +
          " of korvan.h, and the record itself in Record, zero at every start (NON_RETAIN: it "
          "holds addresses that a restart leaves dangling). The body copies the inputs into the "
          "record, calls the C entry " +
          entry +
          " and copies the outputs back; the internal fields stay in the record. Compile the C "
          "that iec2c writes, as C or as C++, with korvan.h included (gcc -include korvan.h) and "
          "link it with the library and its platform services. " +
          (durations ? "Every duration parameter in seconds is also an input of TIME, named "
                       "with _T: one other than T#0s is taken, exactly, in place of the REAL. "
                     : "") +
          std::string(VariantText(block.variant)) + " Status codes: ../korvan_status.st. " +
          std::string(kGenerated),
      0);
}

// The types of the channel tables the block's address fields point at.
std::string ChannelTypes(const BlockInfo& block) {
  std::string out;
  for (const TableType& table : kChannelTypes) {
    bool used = false;
    for (const FieldInfo& field : block.record.fields) {
      used = used || (ChannelTableOf(field) && ChannelTableOf(field)->type == table.type);
    }
    if (used) {
      out +=
          "TYPE\n" +
          Comment("a table of channels, one element per channel in use (references: iec2c -r)", 2) +
          "  " + std::string(table.type) + " : ARRAY[0.." +
          std::to_string(KORVAN_MAX_CHANNELS - 1) + "] OF " + std::string(table.element) +
          ";\nEND_TYPE\n";
    }
  }
  return out;
}

// The function block's own variables: the record, and the copies of the tables the block holds.
std::string Storage(const BlockInfo& block, const std::vector<const FieldInfo*>& heldTables) {
  const std::string record(block.record.name);
  // The record's size on the target that generates; a target with narrower addresses needs no
  // more, and the body's assertion says so at compile time.
  const std::size_t words = (block.record.size + 7) / 8;
  std::string out = "VAR NON_RETAIN\n  Record : ARRAY[0.." + std::to_string(words - 1) +
                    "] OF LWORD; (* " + record + ", aligned as an LWORD *)\n";
  for (const FieldInfo* field : heldTables) {
    out += "  " + CopyName(*field) + " : " + std::string(ChannelTableOf(*field)->type) +
           "; (* the copy " + std::string(field->name) + " points at *)\n  " + CopyName(*field) +
           "Count : UINT; (* elements of it the last call copied *)\n";
  }
  return out + "END_VAR\n";
}

// The body: the inputs into the record, the call of the entry, the outputs back.
std::string Body(const BlockInfo& block, const docs::HeaderComments& comments,
                 const std::string& entry) {
  const std::string record(block.record.name);
  std::string out = "{{\n";
  out += "  " + record + " *record = (" + record + " *)(void *)GetFbVar(RECORD).table;\n";
  out += RecordChecks(record);
  for (const FieldInfo& field : block.record.fields) {
    if (SectionOf(field.role) == "VAR_INPUT") {
      out += BindingCopy(field, true, IsDuration(field, comments, block));
    }
  }
  out += "  " + entry + "(record);\n";
  for (const FieldInfo& field : block.record.fields) {
    if (SectionOf(field.role) == "VAR_OUTPUT") {
      out += BindingCopy(field, false, false);
    }
  }
  if (RecordReadByOthers(block)) {
    out += "  SetFbVar(" + Upper(kRecordAddress) + ", (LWORD)(ADDRESS)record);\n";
  }
  return out + "}}\n";
}

}  // namespace

std::string BindingFile(const BlockInfo& block, const docs::HeaderComments& comments) {
  const std::string entry = "Korvan" + std::string(block.name);
  const std::vector<const FieldInfo*> heldTables = HeldTables(block, entry);
  std::string out = BindingComment(block, comments, entry) + ChannelTypes(block);
  out += "FUNCTION_BLOCK " + entry + "\n";
  out += BindingSection(block, "VAR_INPUT", comments);
  out += BindingSection(block, "VAR_OUTPUT", comments);
  out += Storage(block, heldTables);
  out += Body(block, comments, entry);
  return out + "END_FUNCTION_BLOCK\n";
}

// The task clock: with the host layer, the cycle time the blocks take is the calling thread's,
// and a runtime that runs every task in one thread on their common tick (as OpenPLC does) leaves
// it to each program to say its own, first thing in every cycle.
std::string TaskClockFile() {
  std::string out = Comment(
      "KorvanTaskClock for a runtime that compiles ST to C with matiec (iec2c) and takes the "
      "platform services from the host layer (korvan_host.h): call it first in every program, "
      "in every cycle, with the INTERVAL of the program's task. It sets the cycle time that the "
      "Korvan blocks called after it take with their parameters (KorvanHostSetTaskCycleTime, in "
      "whole microseconds), for the thread that runs the task; a runtime that runs several tasks "
      "in one thread needs it in each, or their blocks would take another task's cycle time. "
      "Without it every block shows KorvanErrNoCycleTime. Compile the C that iec2c writes with "
      "korvan_host.h included (gcc -include korvan_host.h). " +
          std::string(kGenerated),
      0);
  out +=
      "FUNCTION_BLOCK KorvanTaskClock\nVAR_INPUT\n"
      "  Interval : TIME; (* the task's INTERVAL *)\nEND_VAR\nVAR_OUTPUT\n"
      "  CycleTime : UDINT; (* microseconds set, 0 while Interval is none *)\n"
      "  Error : BOOL; (* Interval is not from 1 us to 4294.967295 s: no cycle time set *)\n"
      "END_VAR\n{{\n";
  out += "  const TIME interval = GetFbVar(INTERVAL);\n";
  out += "  /* to the nearest microsecond, in 64 bits: a TIME's seconds may be 32 bits wide */\n";
  out +=
      "  const long long us = (long long)interval.tv_sec * 1000000 + "
      "((long long)interval.tv_nsec + 500) / 1000;\n";
  out += "  const int valid = us > 0 && us <= 4294967295LL;\n";
  out += "  KorvanHostSetTaskCycleTime(valid ? (UDINT)us : 0U);\n";
  out += "  SetFbVar(CYCLETIME, valid ? (UDINT)us : 0U);\n";
  out += "  SetFbVar(ERROR, !valid);\n";
  out += "}}\nEND_FUNCTION_BLOCK\n";
  return out;
}

}  // namespace korvan::iec
