// The record layout is the interface that other modules compile against. The record lists of
// korvan_records.h, from which the fuzz harness, the declarations for PLC runtimes and the Python
// front are derived, are held here against korvan.h field by field: every field in declaration
// order with its type and count, no field left out, and the five groups in the order the frame's
// byte-range resets rely on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/record_fields.hpp"
#include "korvan.h"

namespace {

using korvan::host::FieldInfo;
using korvan::host::FieldRole;
using korvan::host::FieldType;
using korvan::host::RecordDescription;

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

std::vector<RecordDescription> AllRecords() {
  std::vector<RecordDescription> records(std::begin(korvan::host::kMemberRecords),
                                         std::end(korvan::host::kMemberRecords));
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    records.push_back(block.record);
  }
  return records;
}

TEST(Layout, ElementaryTypeSizes) {
  EXPECT_EQ(sizeof(BOOL), 1U);
  EXPECT_EQ(sizeof(USINT), 1U);
  EXPECT_EQ(sizeof(SINT), 1U);
  EXPECT_EQ(sizeof(UINT), 2U);
  EXPECT_EQ(sizeof(DINT), 4U);
  EXPECT_EQ(sizeof(UDINT), 4U);
  EXPECT_EQ(sizeof(REAL), 4U);
  EXPECT_EQ(sizeof(LREAL), 8U);
  EXPECT_EQ(sizeof(ADDRESS), sizeof(void*));
  EXPECT_TRUE(std::is_signed_v<SINT> && std::is_signed_v<DINT>);
  EXPECT_TRUE(std::is_unsigned_v<USINT> && std::is_unsigned_v<UINT> && std::is_unsigned_v<UDINT>);
  EXPECT_EQ(SystemReferenceTag, -45012);
  EXPECT_EQ(static_cast<std::uint32_t>(SystemReferenceTag), 0xFFFF502CU);
}

// Each field sits where natural alignment puts it after the one listed before it, so that the
// list can neither skip a field nor hold one in the wrong place, and the last one ends the record.
TEST(Layout, TheListsHoldEveryFieldInDeclaredOrderWithItsType) {
  for (const RecordDescription& record : AllRecords()) {
    SCOPED_TRACE(std::string(record.name));
    ASSERT_FALSE(record.fields.empty());
    std::size_t end = 0;
    for (const FieldInfo& field : record.fields) {
      SCOPED_TRACE(std::string(field.name));
      EXPECT_TRUE(field.declaredAsListed) << "korvan.h declares another type or count";
      EXPECT_EQ(field.offset, AlignUp(end, field.alignment)) << "a field is missing or misplaced";
      end = field.offset + field.size;
      if (field.type == FieldType::ADDRESS) {
        EXPECT_EQ(field.size, sizeof(void*));
      }
    }
    EXPECT_EQ(AlignUp(end, record.alignment), record.size) << "fields missing at the end";
  }
}

// The five groups: non-BOOL inputs, non-BOOL outputs (StatusCode first), internal fields
// (CycleTime first), BOOL inputs (Enable first), BOOL outputs (the frame's, then the block's).
int GroupOf(const FieldInfo& field) {
  const bool isBool = field.type == FieldType::BOOL;
  switch (field.role) {
    case FieldRole::Input:
    case FieldRole::Parameter:
      return isBool ? 4 : 1;
    case FieldRole::Output:
      return isBool ? 5 : 2;
    case FieldRole::Internal:
    case FieldRole::Record:
    case FieldRole::Member:
      return 3;
  }
  return 0;
}

std::vector<std::string_view> FrameBoolOutputs(char variant) {
  switch (variant) {
    case 'B':
      return {"Busy", "Active", "Error", "UpdateDone"};
    case 'C':
      return {"Active", "Error"};
    default:
      return {"Active", "Error", "UpdateDone"};
  }
}

TEST(Layout, EveryBlockRecordHasTheFiveGroupsInOrder) {
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    SCOPED_TRACE(std::string(block.name));
    const auto& fields = block.record.fields;
    int group = 1;
    std::vector<std::string_view> boolOutputs;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldInfo& field = fields[i];
      SCOPED_TRACE(std::string(field.name));
      EXPECT_NE(field.role, FieldRole::Member);
      const int next = GroupOf(field);
      EXPECT_GE(next, group) << "out of its group";
      if (next != group) {
        constexpr std::string_view kFirst[] = {"", "", "StatusCode", "CycleTime", "Enable", ""};
        if (!kFirst[next].empty()) {
          EXPECT_EQ(field.name, kFirst[next]) << "group " << next << " starts elsewhere";
        }
        group = next;
      }
      if (group == 5) {
        boolOutputs.push_back(field.name);
      }
    }
    const std::vector<std::string_view> frame = FrameBoolOutputs(block.variant);
    ASSERT_GE(boolOutputs.size(), frame.size());
    boolOutputs.resize(frame.size());  // the block's own come after the frame's
    EXPECT_EQ(boolOutputs, frame);
    const bool publishes =
        korvan::host::FindField(block.record, "SystemReferenceRecord") != nullptr;
    EXPECT_EQ(publishes, block.variant == 'B');
  }
}

#if UINTPTR_MAX == 0xFFFFFFFFU
// On a 32-bit target an address is the UDINT of the records' written layout.
TEST(Layout, AddressFieldsAreUdintOn32BitTargets) {
  for (const RecordDescription& record : AllRecords()) {
    for (const FieldInfo& field : record.fields) {
      if (field.type == FieldType::ADDRESS) {
        EXPECT_EQ(field.size, sizeof(UDINT)) << record.name << "." << field.name;
      }
    }
  }
}
#endif

}  // namespace
