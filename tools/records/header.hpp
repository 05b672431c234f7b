// The records of korvan.h as its text declares them: every `typedef struct Name { ... } Name;`
// with the comment above it, and each field with its type, name, count, comment and tag. korvan.h
// is the one hand-written description of the records; the field lists of korvan_fields.h and the
// tables of the block pages are derived from what this reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::records {

// Who writes a field and when the block reads it, as the field lists name the roles.
enum class Role { Input, Parameter, Output, Internal, Record, Member };

std::string_view RoleName(Role role);

struct DeclaredField {
  std::string type;  // the element type: "REAL", "PIDParameters", ...
  std::string name;
  std::size_t count = 1;  // 1, or the length of an array
  std::string comment;    // the field's one-line comment, a tag " @t" given as "; t"
  std::string tag;        // "taken on Update", ...: when a parameter is taken; "" for no tag
  std::size_t line = 0;   // where korvan.h declares the field
  Role role = Role::Member;
};

struct DeclaredRecord {
  std::string name;
  std::string comment;  // the one-line comment above the typedef, or ""
  bool block = false;   // a block's instance record (Korvan<Block>Instance), not a shared record
  std::vector<DeclaredField> fields;
};

// The tags a parameter's comment may end with, after " @": when the block takes the field. The
// last one names a BOOL input of the same record: "taken on a rising EnablePowerLimitation".
inline constexpr std::string_view kTags[] = {"taken on Update", "taken on enable",
                                             "read at the start"};
inline constexpr std::string_view kRisingEdgeTag = "taken on a rising ";

// Reads every record of the header text, in declaration order. The records named in
// `blockRecords` are the blocks' records, whose fields get their roles from the layout of a
// record and the tags: a field of the inputs with a tag is a Parameter. Every other record is a
// shared record, whose fields are Members. Throws std::runtime_error, naming korvan.h and the
// line, on a field without a one-line comment or with a bare "internal" one, on a line inside a
// record that is no field, on a tag it does not know, on a tag outside a block's inputs, on a
// block's input whose comment says "taken" without a tag, and when a block record is missing.
std::vector<DeclaredRecord> ReadRecords(std::string_view header,
                                        const std::vector<std::string>& blockRecords);

// A row `X(Block, Variant, file)` of the block list.
struct ListedBlock {
  std::string name;  // "PT1": the entry is KorvanPT1, the record KorvanPT1Instance
  std::string variant;
  std::string file;  // "pt1"
};

// The rows of the block list KORVAN_BLOCKS in the text of korvan_records.h, in its order.
// Throws std::runtime_error when there is no list or a row is malformed.
std::vector<ListedBlock> BlockList(std::string_view recordsHeader);

// Korvan<Block>Instance for each block of the list, in its order.
std::vector<std::string> BlockRecords(const std::vector<ListedBlock>& blocks);

// The text of korvan_fields.h: the list of the shared records and the field list of every record.
std::string FieldLists(const std::vector<DeclaredRecord>& records);

// The text of fuzz/blocks.cmake: the block list as CMake lists, for the fuzz build.
std::string CMakeBlockList(const std::vector<ListedBlock>& blocks);

}  // namespace korvan::records
