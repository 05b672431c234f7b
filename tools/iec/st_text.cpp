/*
 * Builds pieces of Structured Text declarations from the host's description of a record: wrapped
 * comments, the VAR section and type of a field, and the sentence on when a block variant checks
 * its parameters. The functions keep no state and do not call one another, so their order is free.
 */
#include "tools/iec/st_text.hpp"

#include <sstream>
#include <stdexcept>

namespace korvan::iec {

using host::FieldInfo;
using host::FieldRole;

std::string Comment(std::string_view text, std::size_t indent) {
  if (text.find("(*") != std::string_view::npos || text.find("*)") != std::string_view::npos) {
    throw std::runtime_error("a comment would contain a comment delimiter: " + std::string(text));
  }
  const std::string pad(indent, ' ');
  std::istringstream words{std::string(text)};
  std::string out;
  std::string line = pad + "(*";
  for (std::string word; words >> word;) {
    // The 1 is the space before the word and the 3 the closing " *)", which may follow any word.
    // The second test forbids a break while the line holds no word yet, so a word too long for the
    // width leaves no empty line before it.
    if (line.size() + 1 + word.size() + 3 > kWidth && line.size() > pad.size() + 2) {
      out += line + "\n";
      line = pad + "  ";
    }
    line += " " + word;
  }
  return out + line + " *)\n";
}

std::string_view SectionOf(FieldRole role) {
  switch (role) {
    case FieldRole::Input:
    case FieldRole::Parameter:
      return "VAR_INPUT";
    case FieldRole::Output:
      return "VAR_OUTPUT";
    case FieldRole::Internal:
    case FieldRole::Record:
    case FieldRole::Member:
      break;
  }
  return "VAR";
}

std::string TypeOf(const FieldInfo& field) {
  std::string type(field.typeName);
  // A count of 4 gives "ARRAY[0..3] OF " and the type.
  if (field.count > 1) {
    type = "ARRAY[0.." + std::to_string(field.count - 1) + "] OF " + type;
  }
  return type;
}

bool HasField(const host::RecordDescription& record, std::string_view name) {
  for (const FieldInfo& field : record.fields) {
    if (field.name == name) {
      return true;
    }
  }
  return false;
}

std::string_view VariantText(char variant) {
  switch (variant) {
    case 'A':
      return "The block checks its parameters on the rising edges of Enable and Update.";
    case 'B':
      return "The block checks its parameters on the rising edges of Enable and Update, and "
             "publishes its linear model in SystemReferenceRecord, whose address SystemReference "
             "holds; a consumer that locks the record defers every take-over (output Busy).";
    case 'C':
      return "The block checks its parameters on the rising edge of Enable only.";
    // Each letter without a case of its own gets this text, unknown ones included.
    default:
      return "The block takes its enable-time parameters and its memory on the rising edge of "
             "Enable, and checks its other parameters on the rising edges of Enable and Update.";
  }
}

}  // namespace korvan::iec
