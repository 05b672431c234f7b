// A record that is not zero-filled (retained memory after a change of library can hold anything)
// is out of contract, but it must not make a block reach outside its record. Every block that
// holds no address is started from records of random bytes with valid inputs written over them,
// in a heap block of exactly the record's size, so that the address sanitizer stops any access
// beyond it. After one disabled call the block must behave exactly as one that started from a
// zero-filled record. The time delay and the PWM schedule hold addresses in their records and need
// a zero-filled record; they are not run here.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "fuzz/blocks.hpp"
#include "host/record_fields.hpp"
#include "korvan.h"
#include "korvan_records.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::host::FieldInfo;
using korvan::host::FieldRole;
using korvan::host::FieldType;

constexpr int kSeeds = 400;
constexpr int kCallsFromGarbage = 30;
constexpr int kCallsAfterRecovery = 40;

void WriteNumber(unsigned char* record, const FieldInfo& field, std::size_t element, double value) {
  unsigned char* at = record + field.offset + element * (field.size / field.count);
  switch (field.type) {
    case FieldType::REAL: {
      const auto v = static_cast<REAL>(value);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case FieldType::DINT: {
      const auto v = static_cast<DINT>(value);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case FieldType::UINT: {
      const auto v = static_cast<UINT>(value);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case FieldType::BOOL:
      *at = value != 0.0 ? 1 : 0;
      break;
    default:
      FAIL() << "no input of type " << field.typeName;
  }
}

// Every input and parameter 0 (addresses included), then the block's valid set, and Enable.
template <class Traits>
void WriteValidInputs(unsigned char* record) {
  const auto& fields = korvan::host::RecordInfo<typename Traits::Instance>::kFields;
  for (const FieldInfo& field : fields) {
    if (field.role == FieldRole::Input || field.role == FieldRole::Parameter) {
      std::memset(record + field.offset, 0, field.size);
    }
  }
  for (const korvan::fuzz::Setting& setting : Traits::kValid) {
    for (const FieldInfo& field : fields) {
      if (field.name == setting.name) {
        WriteNumber(record, field, setting.element, setting.value);
      }
    }
  }
  for (const FieldInfo& field : fields) {
    if (field.name == "Enable" || field.name == "Start") {
      WriteNumber(record, field, 0, 1.0);
    }
  }
}

void SetBool(unsigned char* record, const korvan::host::RecordDescription& description,
             const char* name, bool value) {
  const FieldInfo* field = korvan::host::FindField(description, name);
  ASSERT_NE(field, nullptr) << name;
  record[field->offset] = value ? 1 : 0;
}

// The outputs of two records agree; SystemReference only in whether it is set, as the records lie
// at different addresses.
void ExpectSameOutputs(const unsigned char* a, const unsigned char* b,
                       const korvan::host::RecordDescription& description, int call) {
  for (const FieldInfo& field : description.fields) {
    if (field.role != FieldRole::Output) {
      continue;
    }
    if (field.type == FieldType::ADDRESS) {
      ADDRESS x = 0;
      ADDRESS y = 0;
      std::memcpy(&x, a + field.offset, sizeof x);
      std::memcpy(&y, b + field.offset, sizeof y);
      EXPECT_EQ(x != 0, y != 0) << field.name << " in call " << call;
    } else {
      EXPECT_EQ(std::memcmp(a + field.offset, b + field.offset, field.size), 0)
          << field.name << " in call " << call;
    }
  }
}

template <class Traits>
void RunFromGarbage(void (*entry)(typename Traits::Instance*)) {
  using Instance = typename Traits::Instance;
  const auto description = korvan::host::DescriptionOf<Instance>();
  const korvan::test::CycleTime cycle(10000);
  auto call = [entry](unsigned char* record) { entry(reinterpret_cast<Instance*>(record)); };
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    // Exactly the record's size, so that the sanitizer sees any access beyond it.
    std::unique_ptr<unsigned char[]> garbage(new unsigned char[sizeof(Instance)]);
    for (std::size_t i = 0; i < sizeof(Instance); ++i) {
      garbage[i] = static_cast<unsigned char>(random());
    }
    WriteValidInputs<Traits>(garbage.get());
    for (int n = 0; n < kCallsFromGarbage; ++n) {
      SetBool(garbage.get(), description, "Enable", true);
      if (korvan::host::FindField(description, "Update") != nullptr) {
        SetBool(garbage.get(), description, "Update", n % 8 == 4);
      }
      call(garbage.get());
    }
    // A consumer's Lock is not the block's: the consumer of a retained record releases it.
    if (const FieldInfo* record = korvan::host::FindField(description, "SystemReferenceRecord")) {
      std::memset(garbage.get() + record->offset + offsetof(SystemReferenceRecordType, Lock), 0,
                  sizeof(UDINT));
    }
    SetBool(garbage.get(), description, "Enable", false);
    call(garbage.get());

    auto fresh = std::make_unique<unsigned char[]>(sizeof(Instance));
    WriteValidInputs<Traits>(fresh.get());
    WriteValidInputs<Traits>(garbage.get());
    for (int n = 0; n < kCallsAfterRecovery; ++n) {
      for (unsigned char* record : {garbage.get(), fresh.get()}) {
        if (korvan::host::FindField(description, "Update") != nullptr) {
          SetBool(record, description, "Update", n % 10 == 5);
        }
        call(record);
      }
      ExpectSameOutputs(garbage.get(), fresh.get(), description, n);
    }
  }
}

TEST(GarbageRecord, BlocksWithoutAddressesStayInsideAndRecoverAfterOneDisabledCall) {
#define KORVAN_TEST_GARBAGE(block, variant, file)                                             \
  if (std::string_view(#block) != "TimeDelay" && std::string_view(#block) != "PWMSchedule") { \
    SCOPED_TRACE(#block);                                                                     \
    RunFromGarbage<korvan::fuzz::block>(Korvan##block);                                       \
  }
  KORVAN_BLOCKS(KORVAN_TEST_GARBAGE)
#undef KORVAN_TEST_GARBAGE
}

}  // namespace
