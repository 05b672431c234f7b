/*
 * Reads the records of korvan.h and the block list of korvan_records.h line by line, and generates
 * the X-macro field lists and the CMake block lists from them. BlockList comes first, as
 * BlockRecords turns its rows into the record names that ReadRecords needs to tell block records
 * from member records. ReadRecords parses each field, then assigns the roles once a record is
 * closed, and FieldLists writes the result out. The parser knows just the layout described here
 * and throws on a field or row that departs from it, so that a slip in the header stops the
 * generation.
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
  // A comment that runs over several lines fails this test on each of them and counts as no
  // comment.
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
  throw std::runtime_error("include/korvan.h:" + std::to_string(lineNumber) + ": " +
                           std::string(what));
}

// Checks the form alone: whether the word after a rising-edge tag names an input is left to
// RefuseUnknownEdge, which needs the finished record.
bool IsTag(std::string_view tag) {
  if (tag.starts_with(kRisingEdgeTag)) {
    return IsWord(tag.substr(kRisingEdgeTag.size()));
  }
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// A parameter's comment ends with a tag, " @taken on Update": what it means, and words of the
// comment too, which read "...; taken on Update" on the pages.
void ReadTag(DeclaredField& field) {
  const std::size_t at = field.comment.find('@');
  if (at == kNone) {
    return;
  }
  const std::string tag = field.comment.substr(at + 1);
  const std::string_view before = Trimmed(std::string_view(field.comment).substr(0, at));
  // The test for empty must come first: a comment that starts with '@' has no character at at - 1.
  if (before.empty() || field.comment[at - 1] != ' ' || !IsTag(tag)) {
    std::string known;
    for (const std::string_view name : kTags) {
      known += "'@" + std::string(name) + "', ";
    }
    Refuse(field.line, "the tag '@" + tag + "' of " + field.name + " is none of " + known + "'@" +
                           std::string(kRisingEdgeTag) + "<BOOL input>', after a space");
  }
  field.tag = tag;
  // A comment "Gain @taken on Update" becomes "Gain; taken on Update", with the tag "taken on
  // Update". The view "before" points into field.comment, so its text is copied into the new
  // string before the assignment replaces it.
  field.comment = std::string(before) + "; " + tag;
}

// "  TYPE Name[N]; /* comment */"
DeclaredField ReadField(std::string_view line, std::size_t lineNumber) {
  const std::size_t semicolon = line.find(';');
  const std::size_t open = line.find("/*");
  // The comment must open after the semicolon, on the same line. A blank line or a line with just
  // a comment between the fields of a record is refused here too.
  if (semicolon == kNone || open == kNone || open < semicolon) {
    Refuse(lineNumber, "a field of a record needs a one-line comment: " + std::string(line));
  }
  DeclaredField field;
  field.line = lineNumber;
  field.comment = std::string(CommentLine(line.substr(open)));
  const std::string_view declaration = Trimmed(line.substr(0, semicolon));
  const std::size_t space = declaration.find(' ');
  field.type = std::string(declaration.substr(0, space));
  // A declaration without a space leaves the name empty, and IsWord refuses it below. A type of
  // two words fails there as well, since its second word stays in the name with a space.
  std::string_view name = space == kNone ? std::string_view{} : Trimmed(declaration.substr(space));
  const std::size_t bracket = name.find('[');
  if (bracket != kNone) {
    // "Name[4]" gives the count 4 and the name "Name". The size has to be a number: std::stoul
    // throws on the name of a constant. Without brackets the count keeps its default.
    const std::string_view count = name.substr(bracket + 1, name.find(']') - bracket - 1);
    field.count = static_cast<std::size_t>(std::stoul(std::string(count)));
    name = name.substr(0, bracket);
  }
  field.name = std::string(name);
  if (!IsWord(field.type) || !IsWord(field.name) || field.comment.empty()) {
    Refuse(lineNumber, "not a field with a comment: " + std::string(line));
  }
  // An internal field's comment says what it holds: "internal: ...".
  if (field.comment == "internal") {
    Refuse(lineNumber, "the comment of " + field.name + " does not say what it holds");
  }
  // Comes last, as its messages use the line and name set above, and as it rewrites the comment
  // that the checks have just examined.
  ReadTag(field);
  return field;
}

// An input whose comment says when it is taken, but has no tag, would pass for an input read in
// every call: the words alone decide nothing.
void RefuseUntaggedTaking(const DeclaredField& field) {
  // The tag has to be tested too, because ReadTag has already put the words of the tag into the
  // comment, "taken on Update" among them.
  if (field.tag.empty() && field.comment.find("taken") != kNone) {
    Refuse(field.line, "the comment of " + field.name +
                           " says 'taken' without a tag: end it with ' @taken on Update' (or "
                           "another tag), or reword it");
  }
}

// A rising-edge tag names a BOOL input of the record.
void RefuseUnknownEdge(const DeclaredRecord& record, const DeclaredField& field) {
  if (!field.tag.starts_with(kRisingEdgeTag)) {
    return;
  }
  const std::string_view edge = std::string_view(field.tag).substr(kRisingEdgeTag.size());
  if (std::none_of(record.fields.begin(), record.fields.end(), [&](const DeclaredField& other) {
        // The role must be Input, so a BOOL that carries a tag itself, and is thus a Parameter,
        // cannot serve as the edge.
        return other.name == edge && other.type == "BOOL" && other.role == Role::Input;
      })) {
    Refuse(field.line, "the tag of " + field.name + " names " + std::string(edge) +
                           ", which is no BOOL input of " + record.name);
  }
}

// The roles follow from the groups of a block record (non-BOOL inputs; non-BOOL outputs from
// StatusCode; internals from CycleTime; BOOL inputs from Enable; BOOL outputs from the frame's
// first, Busy or Active) and, among the inputs, from the tag that says when the field is taken.
void AssignRoles(DeclaredRecord& record) {
  // The order of the fields in korvan.h decides their roles, and a field that opens a group
  // belongs to it. The fields StatusCode, CycleTime, Enable, Update, Busy become Output, Internal,
  // Input, Input, Output. Moving a field across one of the opening names therefore changes its
  // role in the generated lists.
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
        RefuseUntaggedTaking(field);
        field.role = field.tag.empty() ? Role::Input : Role::Parameter;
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
  // A second pass, since a parameter among the non-BOOL inputs may name an edge input declared
  // further down, whose role is not known until the first pass is over.
  for (const DeclaredField& field : record.fields) {
    if (!field.tag.empty() && field.role != Role::Parameter) {
      Refuse(field.line, "the tag of " + field.name + " stands on a field that is no input of " +
                             "a block: only a block's parameters are taken on an edge");
    }
    RefuseUnknownEdge(record, field);
  }
}

}  // namespace

// The names are written as the fourth argument of the generated X(...) rows, so changing one
// changes what the users of the lists must define.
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
  // The line before the current one, from which a record takes its comment. A blank line between
  // the comment and the typedef leaves the record's comment empty.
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
      // 15 is the length of "typedef struct ", so "typedef struct KorvanPT1Instance {" gives
      // "KorvanPT1Instance".
      record.name = std::string(line.substr(15, line.find(' ', 15) - 15));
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
  for (const std::string& name : blockRecords) {
    if (std::none_of(records.begin(), records.end(),
                     [&](const DeclaredRecord& record) { return record.name == name; })) {
      throw std::runtime_error("korvan.h declares no record " + name + " of the block list");
    }
  }
  return records;
}

std::vector<ListedBlock> BlockList(std::string_view recordsHeader) {
  const std::size_t list = recordsHeader.find("#define KORVAN_BLOCKS(X)");
  if (list == kNone) {
    throw std::runtime_error("korvan_records.h has no KORVAN_BLOCKS list");
  }
  std::vector<ListedBlock> blocks;
  std::size_t at = recordsHeader.find('\n', list);
  // Here "at" is the newline before the row to read. The list ends at the first line that does not
  // start with "X(", so a blank line or a comment between rows would cut it short.
  while (at != kNone && at + 1 < recordsHeader.size()) {
    const std::size_t end = std::min(recordsHeader.find('\n', at + 1), recordsHeader.size());
    std::string_view line = Trimmed(recordsHeader.substr(at + 1, end - at - 1));
    if (!line.starts_with("X(")) {
      break;
    }
    // "X(PT1, B, pt1)", a continuation after it or not; without ")" the file is no word.
    line = Trimmed(line.substr(2, line.find(')') - 2));
    ListedBlock block;
    // A row with too few parts leaves the rest empty, and the check below refuses it: "X(PT1, B)"
    // has no file.
    for (std::string* part : {&block.name, &block.variant, &block.file}) {
      const std::size_t comma = line.find(',');
      *part = std::string(Trimmed(line.substr(0, comma)));
      line = comma == kNone ? std::string_view{} : line.substr(comma + 1);
    }
    if (!IsWord(block.name) || block.variant.size() != 1 || !IsWord(block.file)) {
      const std::string row(recordsHeader.substr(at + 1, end - at - 1));
      throw std::runtime_error("korvan_records.h: not X(Block, Variant, file): " + row);
    }
    blocks.push_back(std::move(block));
    at = end;
  }
  return blocks;
}

// The block PT1 has the record KorvanPT1Instance. ReadRecords compares these names with the
// header's exactly.
std::vector<std::string> BlockRecords(const std::vector<ListedBlock>& blocks) {
  std::vector<std::string> names;
  for (const ListedBlock& block : blocks) {
    names.push_back("Korvan" + block.name + "Instance");
  }
  return names;
}

namespace {

// A macro of one line per item, its line continuations aligned one column after the longest
// line, as clang-format lays them out.
std::string Macro(const std::string& head, const std::vector<std::string>& items) {
  // The width counts the two spaces of indent before an item. Starting from the head's size keeps
  // the subtraction below from wrapping around.
  std::size_t width = head.size();
  for (const std::string& item : items) {
    width = std::max(width, item.size() + 2);
  }
  std::string text = head + std::string(width - head.size() + 1, ' ') + "\\\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += "  " + items[i];
    // The last item gets no continuation, or the macro would swallow the next line. Without items
    // the head still ends in one, and the newline that FieldLists writes next closes the macro.
    if (i + 1 < items.size()) {
      text += std::string(width - items[i].size() - 1, ' ') + "\\";
    }
    text += '\n';
  }
  return text;
}

}  // namespace

std::string FieldLists(const std::vector<DeclaredRecord>& records) {
  std::string lists =
      "/*\n"
      " * Korvan: the field list of every record, generated from the records of korvan.h\n"
      " * by scripts/docs.sh (korvan-records): edit korvan.h, not this file.\n"
      " * korvan_records.h includes it and says what the lists hold.\n"
      " */\n"
      "#ifndef KORVAN_FIELDS_H\n"
      "#define KORVAN_FIELDS_H\n\n";
  // Block records are left out here, as KORVAN_BLOCKS lists them already; the field lists further
  // down cover both kinds.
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
  return lists + "\n#endif /* KORVAN_FIELDS_H */\n";
}

std::string CMakeBlockList(const std::vector<ListedBlock>& blocks) {
  std::string names;
  std::string files;
  // One loop fills both lists, so that the entry at an index of one belongs to the same index of
  // the other.
  for (const ListedBlock& block : blocks) {
    names += "  " + block.name + "\n";
    files += "  " + block.file + "\n";
  }
  return "# The block list of include/korvan_records.h, generated by\n"
         "# scripts/docs.sh (korvan-records): edit that list, not this file.\n"
         "# Entry Korvan<name>, file name <file>, in the same order.\n"
         "set(KORVAN_BLOCK_NAMES\n" +
         names + ")\nset(KORVAN_BLOCK_FILES\n" + files + ")\n";
}

}  // namespace korvan::records
