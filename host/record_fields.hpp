// The lists of korvan_records.h as C++ tables for host programs: every block with its variant and
// record, and every field of every record with its type, role, offset and size, so that tests,
// the fuzz harness and the fronts work from the one description.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "korvan.h"
#include "korvan_records.h"

namespace korvan::host {

enum class FieldType : unsigned char {
  BOOL,
  USINT,
  SINT,
  UINT,
  DINT,
  UDINT,
  REAL,
  LREAL,
  ADDRESS,
  Record,  // a shared record of KORVAN_MEMBER_RECORDS
};

enum class FieldRole : unsigned char { Input, Parameter, Output, Internal, Record, Member };

struct FieldInfo {
  std::string_view name;
  std::string_view typeName;  // as korvan.h declares the element: "REAL", "PIDParameters", ...
  FieldType type;
  FieldRole role;
  std::size_t offset;
  std::size_t count;      // 1, or the length of an array
  std::size_t size;       // bytes of the whole field
  std::size_t alignment;  // of the element type
  bool declaredAsListed;  // korvan.h declares the field with exactly the listed type and count
};

constexpr FieldType TypeNamed(std::string_view name) {
  constexpr std::pair<std::string_view, FieldType> kElementary[] = {
      {"BOOL", FieldType::BOOL}, {"USINT", FieldType::USINT}, {"SINT", FieldType::SINT},
      {"UINT", FieldType::UINT}, {"DINT", FieldType::DINT},   {"UDINT", FieldType::UDINT},
      {"REAL", FieldType::REAL}, {"LREAL", FieldType::LREAL}, {"ADDRESS", FieldType::ADDRESS},
  };
  for (const auto& [typeName, type] : kElementary) {
    if (typeName == name) {
      return type;
    }
  }
  return FieldType::Record;
}

constexpr std::string_view RoleName(FieldRole role) {
  switch (role) {
    case FieldRole::Input:
      return "Input";
    case FieldRole::Parameter:
      return "Parameter";
    case FieldRole::Output:
      return "Output";
    case FieldRole::Internal:
      return "Internal";
    case FieldRole::Record:
      return "Record";
    case FieldRole::Member:
      return "Member";
  }
  return "";
}

// An element type and count as a declared member type: T, or T[count].
template <class T, std::size_t kCount>
using Declared = std::conditional_t<kCount == 1, T, T[kCount]>;

// RecordInfo<R>::kName and ::kFields for every record of the lists.
template <class Record>
struct RecordInfo;

#define KORVAN_HOST_FIELD(field, type, count, role)                 \
  FieldInfo{#field,                                                 \
            #type,                                                  \
            TypeNamed(#type),                                       \
            FieldRole::role,                                        \
            offsetof(R, field),                                     \
            count,                                                  \
            sizeof(R::field),                                       \
            alignof(std::remove_all_extents_t<decltype(R::field)>), \
            std::is_same_v<decltype(R::field), Declared<type, count>>},
#define KORVAN_HOST_RECORD(record)                                                     \
  template <>                                                                          \
  struct RecordInfo<record> {                                                          \
    using R = record;                                                                  \
    static constexpr std::string_view kName = #record;                                 \
    static constexpr FieldInfo kFields[] = {KORVAN_RECORD(record, KORVAN_HOST_FIELD)}; \
  };
// BlockOfRecord<R>: the block whose record R is, with its variant and file name.
template <class Record>
struct BlockOfRecord;

#define KORVAN_HOST_BLOCK_RECORD(block, variant, file) \
  KORVAN_HOST_RECORD(Korvan##block##Instance)          \
  template <>                                          \
  struct BlockOfRecord<Korvan##block##Instance> {      \
    static constexpr std::string_view kName = #block;  \
    static constexpr char kVariant = #variant[0];      \
    static constexpr std::string_view kFile = #file;   \
  };
KORVAN_MEMBER_RECORDS(KORVAN_HOST_RECORD)
KORVAN_BLOCKS(KORVAN_HOST_BLOCK_RECORD)
#undef KORVAN_HOST_BLOCK_RECORD
#undef KORVAN_HOST_RECORD
#undef KORVAN_HOST_FIELD

struct RecordDescription {
  std::string_view name;
  std::size_t size;
  std::size_t alignment;
  std::span<const FieldInfo> fields;
};

template <class Record>
constexpr RecordDescription DescriptionOf() {
  return {RecordInfo<Record>::kName, sizeof(Record), alignof(Record), RecordInfo<Record>::kFields};
}

struct BlockInfo {
  std::string_view name;  // the entry is Korvan<name>
  char variant;           // 'A' ... 'D'
  std::string_view file;  // lower-case name for files and targets
  RecordDescription record;
};

inline constexpr BlockInfo kBlocks[] = {
#define KORVAN_HOST_BLOCK(block, variant, file) \
  {#block, #variant[0], #file, DescriptionOf<Korvan##block##Instance>()},
    KORVAN_BLOCKS(KORVAN_HOST_BLOCK)
#undef KORVAN_HOST_BLOCK
};

inline constexpr RecordDescription kMemberRecords[] = {
#define KORVAN_HOST_MEMBER(record) DescriptionOf<record>(),
    KORVAN_MEMBER_RECORDS(KORVAN_HOST_MEMBER)
#undef KORVAN_HOST_MEMBER
};

// The block of that name, or nullptr.
constexpr const BlockInfo* FindBlock(std::string_view name) {
  for (const BlockInfo& block : kBlocks) {
    if (block.name == name) {
      return &block;
    }
  }
  return nullptr;
}

// The field of that name in a record, or nullptr.
constexpr const FieldInfo* FindField(const RecordDescription& record, std::string_view name) {
  for (const FieldInfo& field : record.fields) {
    if (field.name == name) {
      return &field;
    }
  }
  return nullptr;
}

// Whether the status list names the block among those that raise the code (its "raised by"),
// so that the block's page lists the code; 0 is no code and raised by every block.
inline bool StatusRaisedBy(DINT code, std::string_view block) {
  if (code == 0) {
    return true;
  }
  std::string_view blocks = KorvanStatusRaisedBy(code);
  while (!blocks.empty()) {
    const std::size_t end = blocks.find(' ');
    if (blocks.substr(0, end) == block) {
      return true;
    }
    blocks = end == std::string_view::npos ? std::string_view{} : blocks.substr(end + 1);
  }
  return false;
}

}  // namespace korvan::host
