// What the harness knows of a block: which record fields are inputs (the harness writes them)
// and which are outputs (the harness checks them), described by name, kind and offset.
#pragma once

#include <cstddef>
#include <type_traits>

#include "korvan.h"

namespace korvan::fuzz {

enum class Kind : unsigned char { Real, Dint, Uint, Udint, Bool, Address };

enum class Variant : unsigned char { A, B, C, D };

struct Field {
  const char* name;
  Kind kind;
  std::size_t offset;
  std::size_t count;  // elements: 1, or the length of an array field
};

template <class T>
consteval Kind KindOf() {
  if constexpr (std::is_same_v<T, REAL>) {
    return Kind::Real;
  } else if constexpr (std::is_same_v<T, DINT>) {
    return Kind::Dint;
  } else if constexpr (std::is_same_v<T, UINT>) {
    return Kind::Uint;
  } else if constexpr (std::is_same_v<T, UDINT>) {
    return Kind::Udint;
  } else if constexpr (std::is_same_v<T, BOOL>) {
    return Kind::Bool;  // no input or output of a record is a USINT, which shares the type
  } else {
    static_assert(std::is_same_v<T, ADDRESS>, "a record field of an unexpected type");
    return Kind::Address;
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

template <class Member>
consteval Field MakeField(const char* name, std::size_t offset) {
  using Element = std::remove_all_extents_t<Member>;
  return Field{name, KindOf<Element>(), offset, sizeof(Member) / sizeof(Element)};
}

// A field of the record type that the enclosing block table names `Instance`.
#define KORVAN_FUZZ_FIELD(member) \
  ::korvan::fuzz::MakeField<decltype(Instance::member)>(#member, offsetof(Instance, member))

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

// An ADDRESS output through which the block publishes one of its own arrays; REAL elements lie
// within [lowest, highest] (not NaN), BOOL elements are 0 or 1.
struct PublishedArray {
  const char* name;
  std::size_t offset;
  Kind kind;
  REAL lowest = 0.0F;
  REAL highest = 0.0F;
};

// A closed loop: the harness feeds the REAL output through a simulated process into the REAL
// input, so that controllers and tuners reach the states of a real run.
struct Loop {
  std::size_t output;
  std::size_t input;
};

template <class Block>
concept HasLoop = requires {
  Block::kLoop;
};

template <class Block>
concept HasApplicationArrays = requires {
  Block::kApplicationArrays;
};

template <class Block>
concept HasPublishedArrays = requires {
  Block::kPublishedArrays;
};

}  // namespace korvan::fuzz
