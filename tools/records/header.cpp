/*
 * Reads the records of korvan.h line by line and renders them as the record lists of
 * korvan_records.h. It is no C parser: it relies on the layout of the header, with one field to a
 * line and a record's opening and closing lines starting at the line start. BlockRecords yields
 * the names of the blocks' records, ReadRecords uses them to tell block records from shared ones
 * and to give the fields their roles, and WithRecordLists writes the result as macros between two
 * markers. A field line that breaks the layout ends in a std::runtime_error, so no lists are made
 * from it.
 */
#include "tools/records/header.hpp"

#include <algorithm>
#include <stdexcept>

namespace korvan::records {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == kNone) {
    return {};
  }
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// The text of a line that is one comment, "/* text */", or "".
std::string_view CommentLine(std::string_view line) {
  line = Trimmed(line);
  if (!line.starts_with("/*") || !line.ends_with("*/")) {
    return {};
  }
  return Trimmed(line.substr(2, line.size() - 4));
}

bool IsWord(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

[[noreturn]] void Refuse(std::size_t lineNumber, std::string_view what) {
  throw std::runtime_error("korvan.h line " + std::to_string(lineNumber) + ": " +
                           std::string(what));
}

// "  TYPE Name[N]; /* comment */"
DeclaredField ReadField(std::string_view line, std::size_t lineNumber) {
  // The semicolon must stand before the comment. This refuses a blank line, a comment on a line of
  // its own and a field without a comment, because ReadRecords passes on whatever stands between a
  // record's first and last line.
  const std::size_t semicolon = line.find(';');
  const std::size_t open = line.find("/*");
  if (semicolon == kNone || open == kNone || open < semicolon) {
    Refuse(lineNumber, "a field of a record needs a one-line comment: " + std::string(line));
  }
  DeclaredField field;
  // A comment that does not end on this line comes back empty and is refused by the check further
  // down.
  field.comment = std::string(CommentLine(line.substr(open)));
  const std::string_view declaration = Trimmed(line.substr(0, semicolon));
  // The type ends at the first space: "REAL Values[6];" gives type REAL, name Values and count 6.
  // Without a space the name stays empty, which the check below refuses.
  const std::size_t space = declaration.find(' ');
  field.type = std::string(declaration.substr(0, space));
  std::string_view name = space == kNone ? std::string_view{} : Trimmed(declaration.substr(space));
  const std::size_t bracket = name.find('[');
  if (bracket != kNone) {
    const std::string_view count = name.substr(bracket + 1, name.find(']') - bracket - 1);
    field.count = static_cast<std::size_t>(std::stoul(std::string(count)));
    name = name.substr(0, bracket);
  }
  field.name = std::string(name);
  // As type and name must be single words, a pointer, a type of two words or two names in one
  // declaration is refused here instead of reaching the macros as a broken row.
  if (!IsWord(field.type) || !IsWord(field.name) || field.comment.empty()) {
    Refuse(lineNumber, "not a field with a comment: " + std::string(line));
  }
  // An internal field's comment says what it holds: "internal: ...".
  if (field.comment == "internal") {
    Refuse(lineNumber, "the comment of " + field.name + " does not say what it holds");
  }
  return field;
}

// A parameter's comment says when the block takes it.
bool SaysWhenTaken(std::string_view comment) {
  return comment.find("taken on ") != kNone || comment.find("read at the start") != kNone;
}

// The roles follow from the groups of a block record (non-BOOL inputs; non-BOOL outputs from
// StatusCode; internals from CycleTime; BOOL inputs from Enable; BOOL outputs from the frame's
// first, Busy or Active) and, among the inputs, from whether the comment says when the field is
// taken.
void AssignRoles(DeclaredRecord& record) {
  // The group carries over from field to field, so the declaration order decides the roles. The
  // fields In, StatusCode, Out, CycleTime, Enable, Active become Input, Output, Output, Internal,
  // Input, Output, provided the comments of In and Enable do not say when they are taken.
  enum Group { kInputs, kOutputs, kInternals, kBoolInputs, kBoolOutputs } group = kInputs;
  for (DeclaredField& field : record.fields) {
    if (!record.block) {
      field.role = Role::Member;
      continue;
    }
    if (field.name == "StatusCode") {
      group = kOutputs;
    } else if (field.name == "CycleTime") {
      group = kInternals;
    } else if (field.name == "Enable") {
      group = kBoolInputs;
    } else if (group == kBoolInputs && (field.name == "Busy" || field.name == "Active")) {
      group = kBoolOutputs;
    }
    switch (group) {
      case kInputs:
      case kBoolInputs:
        field.role = SaysWhenTaken(field.comment) ? Role::Parameter : Role::Input;
        break;
      case kOutputs:
      case kBoolOutputs:
        field.role = Role::Output;
        break;
      case kInternals:
        field.role = field.type == "SystemReferenceRecordType" ? Role::Record : Role::Internal;
        break;
    }
  }
}

}  // namespace

std::string_view RoleName(Role role) {
  switch (role) {
    case Role::Input:
      return "Input";
    case Role::Parameter:
      return "Parameter";
    case Role::Output:
      return "Output";
    case Role::Internal:
      return "Internal";
    case Role::Record:
      return "Record";
    case Role::Member:
      return "Member";
  }
  return "";
}

std::vector<DeclaredRecord> ReadRecords(std::string_view header,
                                        const std::vector<std::string>& blockRecords) {
  std::vector<DeclaredRecord> records;
  bool inside = false;
  std::string_view above;
  std::size_t lineNumber = 0;
  for (std::size_t begin = 0; begin < header.size();) {
    // A last line without a newline ends at the end of the text; begin then passes the size and
    // the loop stops.
    const std::size_t end = std::min(header.find('\n', begin), header.size());
    const std::string_view line = header.substr(begin, end - begin);
    begin = end + 1;
    ++lineNumber;
    if (line.starts_with("typedef struct ")) {
      DeclaredRecord record;
      record.name = std::string(line.substr(15, line.find(' ', 15) - 15));
      // The comment must be on the line directly above. A blank line between, or a comment of
      // several lines, leaves the description empty.
      record.comment = std::string(CommentLine(above));
      record.block =
          std::find(blockRecords.begin(), blockRecords.end(), record.name) != blockRecords.end();
      records.push_back(std::move(record));
      inside = true;
    } else if (inside && line.starts_with("} ")) {
      AssignRoles(records.back());
      inside = false;
    } else if (inside) {
      records.back().fields.push_back(ReadField(line, lineNumber));
    }
    above = line;
  }
  // A block in the list without a typedef in korvan.h would otherwise just get no record list, so
  // the mismatch is reported here.
  for (const std::string& name : blockRecords) {
    if (std::none_of(records.begin(), records.end(),
                     [&](const DeclaredRecord& record) { return record.name == name; })) {
      throw std::runtime_error("korvan.h declares no record " + name + " of the block list");
    }
  }
  return records;
}

std::vector<std::string> BlockRecords(std::string_view recordsHeader) {
  const std::size_t list = recordsHeader.find("#define KORVAN_BLOCKS(X)");
  if (list == kNone) {
    throw std::runtime_error("korvan_records.h has no KORVAN_BLOCKS list");
  }
  std::vector<std::string> names;
  std::size_t at = recordsHeader.find('\n', list);
  // The rows start on the line after the #define and end at the first line that is no X( row. A
  // row beginning "X(Limiter," gives KorvanLimiterInstance.
  while (at != kNone && at + 1 < recordsHeader.size()) {
    const std::size_t end = std::min(recordsHeader.find('\n', at + 1), recordsHeader.size());
    const std::string_view line = Trimmed(recordsHeader.substr(at + 1, end - at - 1));
    if (!line.starts_with("X(")) {
      break;
    }
    names.push_back("Korvan" + std::string(line.substr(2, line.find(',') - 2)) + "Instance");
    at = end;
  }
  return names;
}

namespace {

// A macro of one line per item, its line continuations aligned one column after the longest
// line, as clang-format lays them out.
std::string Macro(const std::string& head, const std::vector<std::string>& items) {
  // The two added columns are the indent of an item. With a head of 10 characters and a longest
  // item of 12 the width is 14, and head and items alike are padded to 15 characters before the
  // backslash.
  std::size_t width = head.size();
  for (const std::string& item : items) {
    width = std::max(width, item.size() + 2);
  }
  std::string text = head + std::string(width - head.size() + 1, ' ') + "\\\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += "  " + items[i];
    // The last item gets no backslash, as that would draw the following line into the macro.
    if (i + 1 < items.size()) {
      text += std::string(width - items[i].size() - 1, ' ') + "\\";
    }
    text += '\n';
  }
  return text;
}

}  // namespace

std::string WithRecordLists(std::string_view recordsHeader,
                            const std::vector<DeclaredRecord>& records) {
  const std::size_t begin = recordsHeader.find(kBeginGenerated);
  const std::size_t end = recordsHeader.find(kEndGenerated);
  if (begin == kNone || end == kNone || end < begin) {
    throw std::runtime_error("korvan_records.h lacks the markers of its generated part");
  }
  std::string lists;
  std::vector<std::string> members;
  for (const DeclaredRecord& record : records) {
    if (!record.block) {
      members.push_back("X(" + record.name + ")");
    }
  }
  lists += Macro("#define KORVAN_MEMBER_RECORDS(X)", members);
  for (const DeclaredRecord& record : records) {
    std::vector<std::string> items;
    for (const DeclaredField& field : record.fields) {
      items.push_back("X(" + field.name + ", " + field.type + ", " + std::to_string(field.count) +
                      ", " + std::string(RoleName(field.role)) + ")");
    }
    lists += '\n';
    lists += Macro("#define KORVAN_RECORD_" + record.name + "(X)", items);
  }
  // Both markers are kept, so the written text can serve as input again, and the same records then
  // give the same text.
  std::string text(recordsHeader.substr(0, begin + kBeginGenerated.size()));
  text.append("\n\n").append(lists).append("\n").append(recordsHeader.substr(end));
  return text;
}

}  // namespace korvan::records
