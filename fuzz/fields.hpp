// What the harness knows of a block: which record fields are inputs (the harness writes them),
// which are outputs (the harness checks them) and which floating-point fields are the block's
// memory or its published model (the harness watches them for NaN and infinity), described by
// name, kind and offset, all taken from the record lists of korvan_records.h.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>

#include "host/record_fields.hpp"
#include "korvan.h"

namespace korvan::fuzz {

enum class Kind : unsigned char { Real, Dint, Uint, Udint, Bool, Address };

enum class Variant : unsigned char { A, B, C, D };

struct Field {
  const char* name;
  Kind kind;
  std::size_t offset;
  std::size_t count;  // elements: 1, or the length of an array field
  bool parameter;     // read only when the block takes its parameters, not in every call
};

// A REAL or LREAL field of the block's memory (an internal field, or a member of a shared record
// the block holds as an internal field) or a coefficient of the model it publishes in the system
// reference record.
struct FloatField {
  const char* name;
  const char* member;  // the member of the shared record, or nullptr
  bool lreal;
  bool published;
  std::size_t offset;
  std::size_t count;
};

constexpr Kind KindOf(host::FieldType type) {
  switch (type) {
    case host::FieldType::REAL:
      return Kind::Real;
    case host::FieldType::DINT:
      return Kind::Dint;
    case host::FieldType::UINT:
      return Kind::Uint;
    case host::FieldType::UDINT:
      return Kind::Udint;
    case host::FieldType::BOOL:
      return Kind::Bool;
    case host::FieldType::ADDRESS:
      return Kind::Address;
    default:
      // Only the types above are inputs or outputs of a record; a constant evaluation that gets
      // here fails to compile.
      throw "a record input or output of an unexpected type";
  }
}

constexpr std::size_t SizeOf(Kind kind) {
  switch (kind) {
    case Kind::Real:
      return sizeof(REAL);
    case Kind::Dint:
      return sizeof(DINT);
    case Kind::Uint:
      return sizeof(UINT);
    case Kind::Udint:
      return sizeof(UDINT);
    case Kind::Bool:
      return sizeof(BOOL);
    case Kind::Address:
      return sizeof(ADDRESS);
  }
  return 0;
}

// The inputs the harness writes: every input and parameter but the addresses of application
// arrays, which the harness owns (ApplicationArray below).
constexpr bool WrittenByHarness(const host::FieldInfo& field) {
  return (field.role == host::FieldRole::Input || field.role == host::FieldRole::Parameter) &&
         field.type != host::FieldType::ADDRESS;
}

constexpr bool CheckedByHarness(const host::FieldInfo& field) {
  return field.role == host::FieldRole::Output;
}

template <class Inst, bool (*kPick)(const host::FieldInfo&)>
consteval auto FieldsWhere() {
  constexpr auto& fields = host::RecordInfo<Inst>::kFields;
  constexpr std::size_t kCount = [] {
    std::size_t count = 0;
    for (const host::FieldInfo& field : fields) {
      count += kPick(field) ? 1 : 0;
    }
    return count;
  }();
  std::array<Field, kCount> picked{};
  std::size_t next = 0;
  for (const host::FieldInfo& field : fields) {
    if (kPick(field)) {
      picked[next++] = Field{field.name.data(), KindOf(field.type), field.offset, field.count,
                             field.role == host::FieldRole::Parameter};
    }
  }
  return picked;
}

constexpr bool IsFloat(host::FieldType type) {
  return type == host::FieldType::REAL || type == host::FieldType::LREAL;
}

// The shared record a field of type Record holds.
constexpr const host::RecordDescription& MemberRecord(const host::FieldInfo& field) {
  for (const host::RecordDescription& record : host::kMemberRecords) {
    if (record.name == field.typeName) {
      return record;
    }
  }
  throw "a record field of a type that is no shared record";
}

// Every REAL and LREAL field that is the block's memory (role Internal, and the members of shared
// records with role Internal) or its published model (the members of the Record field: the
// coefficient arrays and SampleTime), calling emit(FloatField) for each.
template <class Inst, class Emit>
constexpr void ForEachFloatField(Emit emit) {
  for (const host::FieldInfo& field : host::RecordInfo<Inst>::kFields) {
    const bool published = field.role == host::FieldRole::Record;
    if (field.role != host::FieldRole::Internal && !published) {
      continue;
    }
    if (field.type != host::FieldType::Record) {
      if (IsFloat(field.type)) {
        emit(FloatField{field.name.data(), nullptr, field.type == host::FieldType::LREAL, false,
                        field.offset, field.count});
      }
      continue;
    }
    const host::RecordDescription& record = MemberRecord(field);
    for (std::size_t element = 0; element < field.count; ++element) {
      for (const host::FieldInfo& member : record.fields) {
        if (IsFloat(member.type)) {
          emit(FloatField{field.name.data(), member.name.data(),
                          member.type == host::FieldType::LREAL, published,
                          field.offset + element * record.size + member.offset, member.count});
        }
      }
    }
  }
}

template <class Inst>
consteval auto FloatFields() {
  constexpr std::size_t kCount = [] {
    std::size_t count = 0;
    ForEachFloatField<Inst>([&count](const FloatField&) { ++count; });
    return count;
  }();
  std::array<FloatField, kCount> fields{};
  std::size_t next = 0;
  ForEachFloatField<Inst>([&](const FloatField& field) { fields[next++] = field; });
  return fields;
}

constexpr Variant VariantNamed(char variant) {
  return variant == 'A'   ? Variant::A
         : variant == 'B' ? Variant::B
         : variant == 'C' ? Variant::C
                          : Variant::D;
}

// What every block table of fuzz/blocks.hpp takes from the lists: the record, the block's name
// and variant, the inputs the harness writes, the outputs it checks and the floating-point fields
// it watches.
template <class Inst>
struct Described {
  using Instance = Inst;
  static constexpr const char* kName = host::BlockOfRecord<Inst>::kName.data();
  static constexpr Variant kVariant = VariantNamed(host::BlockOfRecord<Inst>::kVariant);
  static constexpr auto kInputs = FieldsWhere<Inst, WrittenByHarness>();
  static constexpr auto kOutputs = FieldsWhere<Inst, CheckedByHarness>();
  static constexpr auto kFloats = FloatFields<Inst>();
};

// An input value of a valid parameter set, for the seed generator.
struct Setting {
  const char* name;
  double value;
  std::size_t element = 0;
};

// An ADDRESS input through which the block reads an application array of REAL. The harness owns
// the array and sizes it for the element count the block may read.
struct ApplicationArray {
  const char* name;
  std::size_t offset;
  REAL initial;  // value of fresh elements
};

// An ADDRESS input through which the block reads the record of another block (a tuner's, whose
// results it takes). The harness owns the record, `size` bytes that start out zero; `finished`
// writes a record that holds a finished run, over which the harness's writes then go.
struct ApplicationRecord {
  const char* name;
  std::size_t offset;
  std::size_t size;
  void (*finished)(void* record);
};

// An ADDRESS output through which the block publishes one of its own arrays; REAL elements lie
// within [lowest, highest] (not NaN), BOOL elements are 0 or 1.
struct PublishedArray {
  const char* name;
  std::size_t offset;
  Kind kind;
  REAL lowest = 0.0F;
  REAL highest = 0.0F;
};

// An ADDRESS internal through which the block holds a table in platform memory, and the length
// of the table in bytes. The harness copies the tables when it calls the block once more on a
// copy of the record (Driver::CallAgain); a table of samples holds copies of REAL inputs and is
// watched as the block's fields are.
template <class Inst>
struct HeldTable {
  const char* name;
  std::size_t offset;
  std::size_t (*bytes)(const Inst*);
  bool samples;
};

// A closed loop: the harness feeds the REAL output through a simulated process into the REAL
// input, so that controllers and tuners reach the states of a real run.
struct Loop {
  std::size_t output;
  std::size_t input;
};

// A block that runs on its last good input: the REAL input its sample comes from, and the
// internal field that keeps the last finite value of it, which the block's step uses instead.
struct LastGood {
  std::size_t input;
  std::size_t lastGood;
};

// What a block has beyond its record lists, stated once in its table of fuzz/blocks.hpp as
// kExtras with designated initializers, so that a misspelt member fails to compile; what a table
// leaves out, the block does not have.
template <class Inst>
struct Extras {
  std::optional<Loop> loop{};
  std::optional<LastGood> lastGood{};
  std::span<const ApplicationArray> applicationArrays{};
  // Whether this call takes the array length (an enable edge), and the length it then takes.
  bool (*takesArrayLength)(const Inst*) = nullptr;
  std::size_t (*applicationArrayLength)(const Inst*) = nullptr;
  std::span<const PublishedArray> publishedArrays{};
  // The element count the block says its published arrays hold.
  std::size_t (*publishedArrayLength)(const Inst*) = nullptr;
  // The longest array the block reads or publishes.
  std::size_t maxArrayLength = 0;
  std::span<const HeldTable<Inst>> heldTables{};
  // Whether an Out beyond the REAL range (an infinity) always comes with a status.
  bool warnsOfInfiniteOut = false;
  std::span<const ApplicationRecord> applicationRecords{};
  // The REAL field in which a tuner counts the time of its run. The process runs on while a sample
  // is bad: a call with a value that is not finite in reach must advance it at least as far as the
  // same call with those values 1 does.
  std::optional<std::size_t> clock{};
};

template <class Block>
inline constexpr bool kHasLoop = Block::kExtras.loop.has_value();
template <class Block>
inline constexpr bool kRunsOnLastGood = Block::kExtras.lastGood.has_value();
template <class Block>
inline constexpr bool kHasApplicationArrays = !Block::kExtras.applicationArrays.empty();
template <class Block>
inline constexpr bool kHasApplicationRecords = !Block::kExtras.applicationRecords.empty();
template <class Block>
inline constexpr bool kHasPublishedArrays = !Block::kExtras.publishedArrays.empty();
template <class Block>
inline constexpr bool kHasHeldTables = !Block::kExtras.heldTables.empty();
template <class Block>
inline constexpr bool kHasClock = Block::kExtras.clock.has_value();

}  // namespace korvan::fuzz
