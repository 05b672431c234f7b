/*
 * Builds the Structured Text declarations as strings and leaves writing them to the caller. Blocks
 * and shared structures are made by walking their field lists in order, one line per field, and
 * that order is what keeps the ST layout equal to the C record's, so fields are not sorted or left
 * out. The other two texts need no field list: the address type follows from a number of bits, and
 * the status codes from expanding the list macro of korvan_status.h. The functions share no state
 * and can be called in any order.
 */
#include "tools/iec/declarations.hpp"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "korvan_status.h"
#include "tools/iec/st_names.hpp"
#include "tools/iec/st_text.hpp"

namespace korvan::iec {

using host::FieldInfo;
using host::FieldRole;
using host::FieldType;
using host::RecordDescription;

namespace {

// One line for a field, such as "  In : REAL;" at an indent of 2, with at most one note behind it.
// The first condition that holds wins, so a renamed parameter shows only the parameter note.
std::string Declaration(const FieldInfo& field, std::size_t indent) {
  std::string line =
      std::string(indent, ' ') + std::string(StName(field.name)) + " : " + TypeOf(field) + ";";
  if (field.role == FieldRole::Parameter) {
    line += " (* parameter: taken over on an edge *)";
  } else if (field.role == FieldRole::Record) {
    line += " (* read by consumers via SystemReference *)";
  } else if (StName(field.name) != field.name) {
    // Where ST has to use another name than the record, the note keeps the C name, so that the
    // field can still be found in korvan.h.
    line += " (* the record's " + std::string(field.name) + " *)";
  } else if (field.type == FieldType::ADDRESS) {
    line += " (* an address, as wide as a pointer *)";
  }
  return line + "\n";
}

// ST's notation for a hexadecimal number, padded to eight digits: 1 becomes 16#00000001. That is
// 11 characters and the terminator, which fit the buffer.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "16#%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string BlockFile(const host::BlockInfo& block) {
  const std::string entry = "Korvan" + std::string(block.name);
  std::string out = Comment(entry + ": the library's entry " + entry +
                                " as an external function block. The sections follow the "
                                "instance record " +
                                std::string(block.record.name) +
                                " of korvan.h field by field, so that the runtime's instance "
                                "has the record's layout; zero it before the first call. " +
                                std::string(VariantText(block.variant)) +
                                " Types: korvan_types.st, and ADDRESS from korvan_address_32.st or "
                                "korvan_address_64.st; status codes: korvan_status.st. " +
                                std::string(kGenerated),
                            0);
  out += "FUNCTION_BLOCK " + entry + "\n";
  // The section being written, empty until the first field. A record that goes from inputs to
  // outputs and back to inputs gets three sections, the first and the last both VAR_INPUT; merging
  // them would move fields and break the match with the record.
  std::string_view open;
  for (const FieldInfo& field : block.record.fields) {
    const std::string_view section = SectionOf(field.role);
    // Sections are compared, not roles, so neighbouring fields of different roles stay together
    // when both belong in the same section.
    if (section != open) {
      if (!open.empty()) {
        out += "END_VAR\n";
      }
      out += std::string(section) + "\n";
      if (section == "VAR") {
        out += Comment("internal: the block's own state; read it for diagnosis, never write it", 2);
      }
      open = section;
    }
    out += Declaration(field, 2);
  }
  // The loop closes a section only when another one opens, so the last is closed here.
  out += "END_VAR\n";
  // A function block needs a body; the runtime calls the entry in its place. Should it run this
  // one all the same, the block reports an error instead of doing nothing unseen.
  if (!HasField(block.record, "Error")) {
    // The body written below assigns Error by name, so a record without it would give ST that does
    // not compile. The exception stops the generator before this block's file is written.
    throw std::runtime_error(entry + " has no Error output for its placeholder body");
  }
  out +=
      Comment("placeholder: the runtime calls the C entry " + entry + " in place of this body", 0);
  out += "Error := TRUE;\nEND_FUNCTION_BLOCK\n";
  return out;
}

std::string TypesFile() {
  std::string out =
      Comment("The types the Korvan function blocks share. " + std::string(kGenerated), 0);
  for (const RecordDescription& record : host::kMemberRecords) {
    out += "TYPE\n  " + std::string(record.name) + " :\n  STRUCT\n";
    for (const FieldInfo& field : record.fields) {
      out += Declaration(field, 4);
    }
    out += "  END_STRUCT;\nEND_TYPE\n\n";
  }
  // Every structure ends with an empty line; the last one's is taken off, so that the file ends in
  // a single line break.
  out.pop_back();
  return out;
}

// Expects 32 or 64. Only 32 selects UDINT, and any other number gets ULINT, the 64-bit type, with
// 32 named as the other target.
std::string AddressFile(int bits) {
  const std::string own = std::to_string(bits);
  const std::string other = std::to_string(bits == 32 ? 64 : 32);
  std::string out = Comment("ADDRESS, an unsigned integer as wide as a pointer, for a " + own +
                                "-bit target: declare the blocks with this file on such a "
                                "target and with korvan_address_" +
                                other + ".st on a " + other +
                                "-bit one, as korvan.h makes every address field as wide as a "
                                "pointer. " +
                                std::string(kGenerated),
                            0);
  return out + "TYPE\n  ADDRESS : " + (bits == 32 ? "UDINT" : "ULINT") + ";\nEND_TYPE\n";
}

// The status codes as the initial values of a structure: a TYPE is valid at the top of any
// compilation unit, where global constants are not, and one constant of the type in a program, a
// function block or the configuration holds them all.
std::string StatusFile() {
  std::string out = Comment(
      "The status codes of the Korvan blocks, as the members of KorvanStatusCodes. Declare a "
      "constant of the type where the codes are needed (VAR CONSTANT Status : KorvanStatusCodes; "
      "END_VAR, or once in the configuration's VAR_GLOBAL CONSTANT, taken into a program with "
      "VAR_EXTERNAL CONSTANT) and compare StatusCode with its members (Status.ErrStepInvalid). "
      "StatusCode is 0 or one of these; bits 31..30 give the severity (01 information, 10 "
      "warning, 11 error), so as DINT warnings and errors are negative. Compare whole values. " +
          std::string(kGenerated),
      0);
  out += "TYPE\n  KorvanStatusCodes :\n  STRUCT\n";
  out += Comment("nothing to report", 4);
  out += "    StatusNone : DINT := 0;\n";
// Expanded once for every entry of the status list, adding a comment and a member to the local
// out, which must therefore keep its name. DINT is signed, so the value is written as the signed
// number with the same 32 bits: 16#C0000001 becomes -1073741823. The comment gives the hexadecimal
// form because the severity bits cannot be seen in the decimal one.
#define KORVAN_IEC_STATUS(name, value, severity, blocks, meaning)                  \
  out += Comment(Hex(value) + " " + KorvanSeverityText(KorvanSeverity##severity) + \
                     ", raised "                                                   \
                     "by " +                                                       \
                     blocks + ": " + meaning,                                      \
                 4);                                                               \
  out += "    " #name " : DINT := " +                                              \
         std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value))) + ";\n";
  KORVAN_STATUS_CODES(KORVAN_IEC_STATUS)
#undef KORVAN_IEC_STATUS
  out += "  END_STRUCT;\nEND_TYPE\n";
  return out;
}

}  // namespace korvan::iec
