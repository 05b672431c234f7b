/*
 * Turns field lists, header comments and the status list into Markdown and puts it into
 * hand-written pages. Header comments are read once into maps. Each field's comment is then
 * searched for fixed phrases that give its unit, its zero meaning and the moment it is read, and
 * the findings become table rows sorted by the field's role. The wording of korvan.h is thus an
 * input: rephrasing a comment can change a table. Splicing is separate and strict, and a mismatch
 * between page and parts throws instead of producing an incomplete page.
 */
#include "tools/docs/reference.hpp"

#include <cstdio>
#include <set>

#include "korvan_status.h"
#include "tools/records/header.hpp"
#include "tools/sim/simulator.hpp"

namespace korvan::docs {
namespace {

using host::FieldInfo;
using host::FieldRole;
using host::FieldType;
using sim::RunError;

// A row of the status list. `blocks` holds block names separated by single spaces, which RaisedBy
// takes apart.
struct StatusEntry {
  const char* name;
  std::uint32_t value;
  const char* blocks;
  const char* meaning;
};

// The list macro calls the helper macro once per code, and #name turns the constant's name into
// text. Severity is dropped here because StatusSection works it out from the value.
constexpr StatusEntry kStatusList[] = {
#define KORVAN_DOCS_STATUS(name, value, severity, blocks, meaning) {#name, value, blocks, meaning},
    KORVAN_STATUS_CODES(KORVAN_DOCS_STATUS)
#undef KORVAN_DOCS_STATUS
};

// Table cells hold the comments as they are; only what Markdown would read as markup is escaped.
std::string Cell(std::string_view text) {
  std::string cell;
  for (const char c : text) {
    switch (c) {
      case '|':
        // A bare pipe would end the cell and shift the columns after it.
        cell += "\\|";
        break;
      case '*':
        cell += "\\*";
        break;
      case '_':
        cell += "\\_";
        break;
      case '<':
        // Escaping the opening bracket is enough to stop a tag, so '>' passes through unchanged.
        cell += "&lt;";
        break;
      default:
        cell += c;
    }
  }
  return cell;
}

// Names in a code span must not go through Cell as well: Markdown shows backslashes there
// literally, so an escaped underscore would appear with its backslash.
std::string Code(std::string_view name) {
  std::string code = "`";
  code.append(name);
  code += '`';
  return code;
}

// The comments are short phrases: plain searches read them.
constexpr std::size_t kNone = std::string_view::npos;

// Plain range checks do not depend on the locale and also work for negative char values, which
// std::isalnum does not accept.
bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The word that follows `marker` in `text`, or "".
std::string WordAfter(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == kNone) {
    return "";
  }
  std::size_t end = at + marker.size();
  while (end < text.size() && IsWordCharacter(text[end])) {
    ++end;
  }
  return std::string(text.substr(at + marker.size(), end - at - marker.size()));
}

// `unit` (" s", " %") standing as a unit: after "in", a comma or (for "%") a number, and before
// the end, a space, a comma or a semicolon.
bool HasUnit(std::string_view comment, std::string_view unit, bool afterNumber) {
  // The unit carries its leading space, so an s inside a word is not tried. In "filter time in s,
  // taken on enable" the match is at 14, "in" stands before it as a whole word and a comma
  // follows, so it counts. In "min s" the m before "in" rules it out. A failed match moves on to
  // the next one.
  for (std::size_t at = comment.find(unit); at != kNone; at = comment.find(unit, at + 1)) {
    const std::size_t end = at + unit.size();
    // A following space is accepted only for units that may follow a number, so "in s" running on
    // into further words does not count as seconds.
    const bool endsWell = end == comment.size() || comment[end] == ',' || comment[end] == ';' ||
                          (afterNumber && comment[end] == ' ');
    const bool afterIn = at >= 2 && comment.substr(at - 2, 2) == "in" &&
                         (at == 2 || !IsWordCharacter(comment[at - 3]));
    const bool afterComma = at >= 1 && comment[at - 1] == ',';
    const bool afterDigit =
        afterNumber && at >= 1 && comment[at - 1] >= '0' && comment[at - 1] <= '9';
    if (endsWell && (afterIn || afterComma || afterDigit)) {
      return true;
    }
  }
  return false;
}

// Where the clause that says when the block reads the field begins (its ", " or "; "), or kNone.
std::size_t TakenClauseAt(std::string_view comment) {
  // The clause has to come last, so the search runs from the end and a later semicolon
  // disqualifies it. For "gain; taken on enable" the phrase starts at 6 and the result is 4, the
  // position of the semicolon, so cutting there leaves "gain". "taken on" is tried before "read
  // at".
  for (const std::string_view marker : {"taken on ", "read at "}) {
    const std::size_t at = comment.rfind(marker);
    if (at != kNone && at >= 2 && comment[at - 1] == ' ' &&
        (comment[at - 2] == ';' || comment[at - 2] == ',') && comment.find(';', at) == kNone) {
      return at - 2;
    }
  }
  return kNone;
}

std::string TypeOf(const FieldInfo& field) {
  const std::string element(field.typeName);
  if (field.count == 1) {
    return element;
  }
  // The upper bound is the last index: a count of 6 gives ARRAY[0..5].
  return "ARRAY[0.." + std::to_string(field.count - 1) + "] OF " + element;
}

// Units are read from REAL comments only: elsewhere "in s" names the variable of a polynomial.
std::string UnitOf(const FieldInfo& field, std::string_view comment) {
  if (field.type != FieldType::REAL && field.type != FieldType::LREAL) {
    return "";
  }
  // HasUnit would not see the s in this phrase, since "per" and not "in" stands before it. After
  // this, seconds win over percent when a comment names both.
  if (comment.find("in units per s") != kNone) return "units/s";
  if (HasUnit(comment, " s", false)) return "s";
  if (HasUnit(comment, " %", true)) return "%";
  return "";
}

// Looks for "0 = meaning" and puts the meaning in brackets: "in s, 0 = none" gives "0 (none)", and
// "both 0 = off" gives "0 (both 0: off)". The meaning ends at the next comma, semicolon or closing
// bracket, or at the end of the comment. Without such a phrase the result is a plain "0".
std::string ZeroOf(const FieldInfo& field, std::string_view comment) {
  if (field.type == FieldType::BOOL) {
    return "FALSE";
  }
  for (std::size_t at = comment.find("0 = "); at != kNone; at = comment.find("0 = ", at + 1)) {
    if (at > 0 && std::string_view(" ,;(").find(comment[at - 1]) == kNone) {
      // Skips a 0 that is the tail of a longer number or word, as in "10 = fast", and keeps
      // looking.
      continue;
    }
    const bool both = at >= 5 && comment.substr(at - 5, 5) == "both ";
    const std::size_t begin = at + 4;
    const std::size_t end = std::min(comment.find_first_of(",;)", begin), comment.size());
    return "0 (" + std::string(both ? "both 0: " : "") +
           std::string(comment.substr(begin, end - begin)) + ")";
  }
  return "0";
}

std::string TakenAt(const FieldInfo& field, char variant, std::string_view comment) {
  // For a parameter an edge named in the comment takes precedence, and the block's frame decides
  // only when the comment is silent. Variant 'C' then gives the Enable edge, any other letter
  // Enable or Update.
  if (field.role == FieldRole::Parameter) {
    const std::string edge = WordAfter(comment, "taken on a rising ");
    if (!edge.empty()) return edge + " edge";
    if (comment.find("taken on enable") != kNone) return "Enable edge";
    if (comment.find("read at the start") != kNone) return "Start edge";
    return variant == 'C' ? "Enable edge" : "Enable or Update edge";
  }
  const std::size_t every = comment.find("read at every ");
  if (every != kNone) {
    // Skips the 8 characters of "read at " and keeps the word "every" as the start of the cell.
    const std::size_t begin = every + 8;
    const std::size_t end = std::min(comment.find_first_of(",;", begin), comment.size());
    return std::string(comment.substr(begin, end - begin));
  }
  const std::string edge = WordAfter(comment, "rising edge of ");
  // A BOOL is left out here, so one whose comment mentions a rising edge is still listed as read
  // every cycle.
  if (field.type != FieldType::BOOL && !edge.empty()) {
    return edge + " edge";
  }
  return "every cycle";
}

// Compares whole names, because a substring search would find PWM inside PWMSchedule.
bool RaisedBy(const StatusEntry& entry, std::string_view block) {
  const std::string_view blocks = entry.blocks;
  std::size_t begin = 0;
  while (begin <= blocks.size()) {
    // For the last name find returns npos, so `end` becomes the length, `begin` moves one past it
    // and the loop stops.
    const std::size_t end = std::min(blocks.find(' ', begin), blocks.size());
    if (blocks.substr(begin, end - begin) == block) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

std::string Hex(std::uint32_t value) {
  // Ten characters and the terminator fit easily. The value is padded to eight digits, so 26
  // becomes 0x0000001A.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// Any letter other than A, B or C gets the last text, so a new frame needs its own case here.
std::string VariantText(char variant) {
  switch (variant) {
    case 'A':
      return "parameters on the Enable and Update edges";
    case 'B':
      return "as A, and publishes its model in a system reference record";
    case 'C':
      return "parameters on the Enable edge only";
    default:
      return "enable-time parameters and memory on the Enable edge, then as A";
  }
}

}  // namespace

HeaderComments ReadHeaderComments(std::string_view header) {
  HeaderComments comments;
  std::vector<std::string> blockRecords;
  for (const host::BlockInfo& block : host::kBlocks) {
    blockRecords.emplace_back(block.record.name);
  }
  for (const records::DeclaredRecord& record : records::ReadRecords(header, blockRecords)) {
    // A record without a comment gets no entry, which is how BlockIndex notices it and throws.
    if (!record.comment.empty()) {
      comments.records[record.name] = record.comment;
    }
    for (const records::DeclaredField& field : record.fields) {
      comments.fields[record.name][field.name] = field.comment;
    }
  }
  return comments;
}

// The reference points into `comments`, so that object must outlive it. The maps compare
// transparently, which lets the string_view keys be looked up without building strings.
const std::string& CommentOf(const HeaderComments& comments, std::string_view record,
                             std::string_view field) {
  const auto fields = comments.fields.find(record);
  if (fields != comments.fields.end()) {
    const auto found = fields->second.find(field);
    if (found != fields->second.end()) {
      return found->second;
    }
  }
  throw RunError("korvan.h has no comment for " + std::string(record) + "." + std::string(field));
}

FieldDoc DescribeField(const FieldInfo& field, char variant, std::string_view comment) {
  FieldDoc doc;
  doc.type = TypeOf(field);
  doc.unit = UnitOf(field, comment);
  doc.zero = ZeroOf(field, comment);
  doc.takenAt = TakenAt(field, variant, comment);
  // When no clause is found the position is npos and substr keeps the whole comment. The other
  // properties are read from the uncut text, as TakenAt needs the very clause removed here.
  doc.meaning = std::string(comment.substr(0, TakenClauseAt(comment)));
  return doc;
}

namespace {

// What the record section says of each kind of field: the rows of the parameters', inputs' and
// outputs' tables, the internal fields, and the record the block publishes, if any.
struct RecordRows {
  std::string parameters;
  std::string inputs;
  std::string outputs;
  std::vector<std::string> internals;
  std::string published;
};

// A row of the parameters' or the inputs' table: both say when the field is read.
std::string ReadRow(const std::string& name, const FieldDoc& doc) {
  // The six cells must match the headings in FieldTables. The zero text and the meaning carry free
  // comment text, so these two are escaped.
  return "| " + name + " | " + doc.type + " | " + doc.unit + " | " + Cell(doc.zero) + " | " +
         doc.takenAt + " | " + Cell(doc.meaning) + " |\n";
}

RecordRows RowsOf(const host::BlockInfo& block, const HeaderComments& comments) {
  RecordRows rows;
  // One pass sorts the fields by role, and each table keeps the order of the field list.
  for (const FieldInfo& field : block.record.fields) {
    const std::string& comment = CommentOf(comments, block.record.name, field.name);
    const FieldDoc doc = DescribeField(field, block.variant, comment);
    const std::string name = Code(field.name);
    switch (field.role) {
      case FieldRole::Parameter:
        rows.parameters += ReadRow(name, doc);
        break;
      case FieldRole::Input:
        rows.inputs += ReadRow(name, doc);
        break;
      case FieldRole::Output:
        rows.outputs +=
            "| " + name + " | " + doc.type + " | " + doc.unit + " | " + Cell(doc.meaning) + " |\n";
        break;
      case FieldRole::Record:
        // This assigns instead of appending, so the record text describes a single published
        // record.
        rows.published = name + " (" + doc.type + ", " + Cell(comment) + ")";
        break;
      case FieldRole::Internal:
      case FieldRole::Member: {
        // "internal: what it holds" keeps what it holds; a bare "internal" only the name.
        const std::size_t colon = comment.find(": ");
        rows.internals.push_back(colon == std::string::npos
                                     ? name
                                     : name + " (" + Cell(comment.substr(colon + 2)) + ")");
        break;
      }
    }
  }
  return rows;
}

// The parameter table is left out when a block has none, while the input and output tables are
// always written. The extra newline after each set of rows matters: without the blank line
// Markdown would take the next sentence as another row.
std::string FieldTables(const RecordRows& rows) {
  std::string text;
  if (!rows.parameters.empty()) {
    text += "Parameters: checked and taken over on the edge named, else not read.\n\n";
    text += "| Field | Type | Unit | Zero-filled | Taken over | Meaning |\n";
    text += "|---|---|---|---|---|---|\n" + rows.parameters + "\n";
  }
  text += "Inputs: read whenever the block runs, unless the table names an edge.\n\n";
  text += "| Field | Type | Unit | Zero-filled | Read | Meaning |\n";
  text += "|---|---|---|---|---|---|\n" + rows.inputs + "\n";
  text += "Outputs: written by the block; 0 or FALSE while it is disabled.\n\n";
  text += "| Field | Type | Unit | Meaning |\n";
  text += "|---|---|---|---|\n" + rows.outputs + "\n";
  return text;
}

// The internal fields, the published record and the record's size, in a paragraph.
std::string RestOfRecord(const RecordRows& rows, const host::BlockInfo& block) {
  std::string text =
      "Internal fields (the block's own state: read them for diagnosis, never write them): ";
  for (std::size_t i = 0; i < rows.internals.size(); ++i) {
    text += (i == 0 ? "" : ", ") + rows.internals[i];
  }
  text += ".";
  if (!rows.published.empty()) {
    text += " The record also holds " + rows.published +
            ", which consumers read through the address in `SystemReference`.";
  }
  // Size and address width are those of the machine this program is built for, with 8-byte
  // addresses giving "64-bit", so the sentence can differ between builds.
  text += " The record takes " + std::to_string(block.record.size) + " bytes on a " +
          std::to_string(sizeof(ADDRESS) * 8) +
          "-bit host; `korvan.h` gives the order of its fields, which is part of the interface.\n";
  return text;
}

}  // namespace

std::string RecordSection(const host::BlockInfo& block, const HeaderComments& comments) {
  const RecordRows rows = RowsOf(block, comments);
  return FieldTables(rows) + RestOfRecord(rows, block);
}

std::string StatusSection(std::string_view block) {
  // Without this check a misspelt name would match no entry and get the harmless line about having
  // no codes.
  if (host::FindBlock(block) == nullptr) {
    throw RunError("no block " + std::string(block) + " in the block list");
  }
  std::string rows;
  for (const StatusEntry& entry : kStatusList) {
    if (RaisedBy(entry, block)) {
      // The severity function takes the signed form of the code. A value with the top bit set
      // turns negative in the cast but keeps its bits, while Hex prints the unsigned form.
      rows += "| " + Hex(entry.value) + " | " + Code(std::string("Korvan") + entry.name) + " | " +
              KorvanSeverityText(KorvanStatusSeverity(static_cast<std::int32_t>(entry.value))) +
              " | " + Cell(entry.meaning) + " |\n";
    }
  }
  // A block that refuses nothing and reads no input that could be bad has no code of its own.
  if (rows.empty()) {
    return "The status list names no code of this block.\n";
  }
  return "| Code | Constant | Severity | Meaning |\n|---|---|---|---|\n" + rows;
}

std::string BlockIndex(const HeaderComments& comments) {
  std::string text = "| Block | Frame | What it does |\n|---|---|---|\n";
  for (const host::BlockInfo& block : host::kBlocks) {
    const auto description = comments.records.find(block.record.name);
    if (description == comments.records.end()) {
      throw RunError("korvan.h has no comment above " + std::string(block.record.name));
    }
    // The sum starts from a std::string, so adding the variant appends its letter. The link has no
    // folder, so the index has to lie beside the block pages.
    text += "| [" + Code("Korvan" + std::string(block.name)) + "](" + std::string(block.file) +
            ".md) | " + block.variant + ": " + VariantText(block.variant) + " | " +
            Cell(description->second) + " |\n";
  }
  return text;
}

std::string Splice(std::string_view page, std::string_view pageName,
                   const std::map<std::string, std::string, std::less<>>& parts) {
  static constexpr std::string_view kBegin = "<!-- generated: ";
  static constexpr std::string_view kEnd = "<!-- end of generated: ";
  const std::string where(pageName);
  std::string result;
  // Names of the parts already filled. It catches a part that appears twice and, after the loop,
  // one that never appeared.
  std::set<std::string, std::less<>> seen;
  std::size_t at = 0;
  while (at < page.size()) {
    const std::size_t lineEnd = std::min(page.find('\n', at), page.size());
    const std::string_view line = page.substr(at, lineEnd - at);
    // Every line outside a generated body is copied, the opening marker included. The newline is
    // added even if the last line of the page had none, which the end of the function corrects.
    result.append(line);
    result += '\n';
    at = lineEnd + 1;
    if (line.rfind(kBegin, 0) != 0) {
      if (line.rfind(kEnd, 0) == 0) {
        // Closing markers that belong to a part are consumed with it further down, so one met here
        // has no opening.
        throw RunError(where + ": '" + std::string(line) + "' closes no generated part");
      }
      continue;
    }
    const std::string_view rest = line.substr(kBegin.size());
    // The name ends at the first space or hyphen, so a remark may follow it in the marker, but a
    // name cannot contain a hyphen itself.
    const std::string name(rest.substr(0, rest.find_first_of(" -")));
    const auto part = parts.find(name);
    if (part == parts.end()) {
      throw RunError(where + ": unknown generated part '" + name + "'");
    }
    if (!seen.insert(name).second) {
      throw RunError(where + ": the generated part '" + name + "' appears twice");
    }
    const std::string close = std::string(kEnd) + name + " -->";
    // The search begins at the newline that ends the opening line, so a part with an empty body is
    // found too. The leading newline in the pattern makes the marker count only at the start of a
    // line.
    const std::size_t closeAt = page.find("\n" + close, at - 1);
    if (closeAt == std::string_view::npos) {
      throw RunError(where + ": the generated part '" + name + "' is not closed by '" + close +
                     "'");
    }
    std::string_view body = part->second;
    // Trailing newlines are removed so that exactly one blank line stands on each side of the
    // body. Repeated runs then give the same page instead of adding lines.
    while (!body.empty() && body.back() == '\n') {
      body.remove_suffix(1);
    }
    result += '\n';
    result.append(body);
    result += "\n\n";
    result += close;
    result += '\n';
    // Resumes on the line after the closing marker, so the old body is never copied. The + 1
    // inside find steps over the newline in front of the marker.
    at = std::min(page.find('\n', closeAt + 1), page.size()) + 1;
  }
  // A part that was generated but has no place in the page is an error, so it cannot be dropped
  // unnoticed.
  for (const auto& [name, text] : parts) {
    if (!seen.contains(name)) {
      throw RunError(where + ": the generated part '" + name + "' is missing (add '" +
                     std::string(kBegin) + name + " -->' and its end)");
    }
  }
  if (!page.empty() && page.back() != '\n') {
    // Takes back the newline added to the last line, so a page without a final newline stays that
    // way.
    result.pop_back();
  }
  return result;
}

}  // namespace korvan::docs
