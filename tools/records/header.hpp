// The records of korvan.h as its text declares them: every `typedef struct Name { ... } Name;`
// with the comment above it, and each field with its type, name, count and comment. korvan.h is
// the one hand-written description of the records; the record lists of korvan_records.h and the
// tables of the block pages are derived from what this reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::records {

// Who writes a field and when the block reads it, as korvan_records.h names the roles.
enum class Role { Input, Parameter, Output, Internal, Record, Member };

std::string_view RoleName(Role role);

struct DeclaredField {
  std::string type;  // the element type: "REAL", "PIDParameters", ...
  std::string name;
  std::size_t count = 1;  // 1, or the length of an array
  std::string comment;    // the text of the field's one-line comment
  Role role = Role::Member;
};

struct DeclaredRecord {
  std::string name;
  std::string comment;  // the one-line comment above the typedef, or ""
  bool block = false;   // a block's instance record (Korvan<Block>Instance), not a shared record
  std::vector<DeclaredField> fields;
};

// Reads every record of the header text, in declaration order. The records named in
// `blockRecords` are the blocks' records, whose fields get their roles from the layout of a
// record and the comments; every other record is a shared record, whose fields are Members.
// Throws std::runtime_error, naming the line, on a field without a one-line comment or with a
// bare "internal" one, on a line inside a record that is no field, and when a block record is
// missing.
std::vector<DeclaredRecord> ReadRecords(std::string_view header,
                                        const std::vector<std::string>& blockRecords);

// The records of the block list's `X(Block, Variant, file)` rows in the text of
// korvan_records.h: Korvan<Block>Instance for each, in the list's order.
std::vector<std::string> BlockRecords(std::string_view recordsHeader);

// The text of korvan_records.h with its generated part (from kBeginGenerated to kEndGenerated)
// made anew from the records. Throws std::runtime_error when a marker is missing.
std::string WithRecordLists(std::string_view recordsHeader,
                            const std::vector<DeclaredRecord>& records);

inline constexpr std::string_view kBeginGenerated =
    "/* ---- Generated from korvan.h by scripts/docs.sh: edit korvan.h, not what follows ---- */";
inline constexpr std::string_view kEndGenerated = "/* ---- End of the generated part ---- */";

}  // namespace korvan::records
