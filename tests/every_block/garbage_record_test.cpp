// A record that is not zero-filled (retained memory after a change of library can hold anything)
// is out of contract, but it must not make a block reach outside its record. Blocks are started
// from such records with valid inputs written over them, in a heap block of exactly the record's
// size, so that the address sanitizer stops any access beyond it; the application's arrays are
// heap blocks of exactly the length the block may read. After one disabled call the block must
// behave exactly as one that started from a zero-filled record, and the platform's memory service
// must have got back every block it gave out, each with its own address and length.
//
// The starts: random bytes everywhere, for the blocks that hold no address; random internals
// with every address 0, for every block; and zero records with the flags of a running block set
// and counts that claim tables or a buffer the record does not hold.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/blocks.hpp"
#include "host/korvan_host.hpp"
#include "host/record_fields.hpp"
#include "korvan.h"
#include "korvan_records.h"
#include "tests/support/test_support.hpp"
#include "tests/support/valid_record.hpp"

namespace {

using korvan::host::FieldInfo;
using korvan::host::FieldRole;
using korvan::host::FieldType;
using korvan::host::RecordDescription;
using korvan::test::ApplicationArrays;
using korvan::test::WriteNumber;
using korvan::test::WriteValidInputs;

constexpr int kSeeds = 400;
constexpr int kCallsFromGarbage = 30;
constexpr int kCallsAfterRecovery = 40;

// The description of a shared record that a field has as its type, or nullptr.
const RecordDescription* MemberRecord(const FieldInfo& field) {
  if (field.type != FieldType::Record) {
    return nullptr;
  }
  for (const RecordDescription& record : korvan::host::kMemberRecords) {
    if (record.name == field.typeName) {
      return &record;
    }
  }
  return nullptr;
}

// Every address a record holds, in its own fields and in its shared records, set to 0.
void ZeroAddresses(unsigned char* record, const RecordDescription& description) {
  for (const FieldInfo& field : description.fields) {
    if (field.type == FieldType::ADDRESS) {
      std::memset(record + field.offset, 0, field.size);
    } else if (const RecordDescription* member = MemberRecord(field)) {
      for (std::size_t e = 0; e < field.count; ++e) {
        ZeroAddresses(record + field.offset + e * member->size, *member);
      }
    }
  }
}

// Writes `value` into the field `name`, or into `member` of the shared record `name`; a record
// without that field is left alone.
void Force(unsigned char* record, const RecordDescription& description, std::string_view name,
           std::string_view member, double value) {
  const FieldInfo* field = korvan::host::FindField(description, name);
  if (field == nullptr) {
    return;
  }
  if (member.empty()) {
    WriteNumber(record, *field, 0, value);
    return;
  }
  const RecordDescription* shared = MemberRecord(*field);
  ASSERT_NE(shared, nullptr) << name;
  const FieldInfo* inner = korvan::host::FindField(*shared, member);
  ASSERT_NE(inner, nullptr) << name << "." << member;
  WriteNumber(record + field->offset, *inner, 0, value);
}

void SetBool(unsigned char* record, const RecordDescription& description, const char* name,
             bool value) {
  const FieldInfo* field = korvan::host::FindField(description, name);
  ASSERT_NE(field, nullptr) << name;
  record[field->offset] = value ? 1 : 0;
}

// The BOOL inputs besides Enable, Update and Start (presets, modes, the power limitation) switch
// every four calls, so that the block's other paths run from the garbage too.
void SwitchOtherBools(unsigned char* record, const RecordDescription& description, int call) {
  for (const FieldInfo& field : description.fields) {
    if (field.role == FieldRole::Input && field.type == FieldType::BOOL && field.name != "Enable" &&
        field.name != "Update" && field.name != "Start") {
      record[field.offset] = (call / 4) % 2 == 1 ? 1 : 0;
    }
  }
}

// The outputs of two records agree; addresses only in whether they are set, as the records lie
// at different addresses, and the arrays the block publishes element by element.
template <class Traits>
void ExpectSameOutputs(const unsigned char* a, const unsigned char* b,
                       const RecordDescription& description, int call) {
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
  if constexpr (korvan::fuzz::kHasPublishedArrays<Traits>) {
    using Instance = typename Traits::Instance;
    const std::size_t length =
        Traits::kExtras.publishedArrayLength(reinterpret_cast<const Instance*>(a));
    ASSERT_EQ(length, Traits::kExtras.publishedArrayLength(reinterpret_cast<const Instance*>(b)));
    for (const korvan::fuzz::PublishedArray& array : Traits::kExtras.publishedArrays) {
      ADDRESS x = 0;
      ADDRESS y = 0;
      std::memcpy(&x, a + array.offset, sizeof x);
      std::memcpy(&y, b + array.offset, sizeof y);
      if (x != 0 && y != 0) {
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(x), reinterpret_cast<const void*>(y),
                              length * korvan::fuzz::SizeOf(array.kind)),
                  0)
            << array.name << " in call " << call;
      }
    }
  }
}

// The platform has every block back that it gave out since `before`, and no release named an
// address it did not give out (0 included) or another length.
void ExpectMemoryBack(const korvan::host::MemoryStats& before, const char* when) {
  const korvan::host::MemoryStats now = korvan::host::Memory();
  EXPECT_EQ(now.mismatchedReleases, before.mismatchedReleases) << when;
  EXPECT_EQ(now.outstandingBlocks, before.outstandingBlocks) << when;
  EXPECT_EQ(now.outstandingBytes, before.outstandingBytes) << when;
}

// Runs a block from the record `prepare` leaves, then disables it once and compares it with a
// block that started zero-filled.
template <class Traits, class Prepare>
void RunFrom(void (*entry)(typename Traits::Instance*), Prepare prepare) {
  using Instance = typename Traits::Instance;
  const auto description = korvan::host::DescriptionOf<Instance>();
  auto call = [entry](unsigned char* record) { entry(reinterpret_cast<Instance*>(record)); };
  const korvan::host::MemoryStats before = korvan::host::Memory();

  // Exactly the record's size, so that the sanitizer sees any access beyond it.
  std::unique_ptr<unsigned char[]> garbage(new unsigned char[sizeof(Instance)]);
  prepare(garbage.get());
  WriteValidInputs<Traits>(garbage.get());
  const ApplicationArrays<Traits> arrays(garbage.get());
  arrays.Attach(garbage.get());
  for (int n = 0; n < kCallsFromGarbage; ++n) {
    SetBool(garbage.get(), description, "Enable", true);
    if (korvan::host::FindField(description, "Update") != nullptr) {
      SetBool(garbage.get(), description, "Update", n % 8 == 4);
    }
    SwitchOtherBools(garbage.get(), description, n);
    call(garbage.get());
  }
  // A consumer's Lock is not the block's: the consumer of a retained record releases it.
  if (const FieldInfo* record = korvan::host::FindField(description, "SystemReferenceRecord")) {
    std::memset(garbage.get() + record->offset + offsetof(SystemReferenceRecordType, Lock), 0,
                sizeof(UDINT));
  }
  SetBool(garbage.get(), description, "Enable", false);
  call(garbage.get());
  ExpectMemoryBack(before, "after the disabled call");

  auto fresh = std::make_unique<unsigned char[]>(sizeof(Instance));
  for (unsigned char* record : {garbage.get(), fresh.get()}) {
    WriteValidInputs<Traits>(record);
    arrays.Attach(record);
  }
  for (int n = 0; n < kCallsAfterRecovery; ++n) {
    for (unsigned char* record : {garbage.get(), fresh.get()}) {
      if (korvan::host::FindField(description, "Update") != nullptr) {
        SetBool(record, description, "Update", n % 10 == 5);
      }
      call(record);
    }
    ExpectSameOutputs<Traits>(garbage.get(), fresh.get(), description, n);
  }
  for (unsigned char* record : {garbage.get(), fresh.get()}) {
    SetBool(record, description, "Enable", false);
    call(record);
  }
  ExpectMemoryBack(before, "after both records were disabled");
}

template <class Traits>
void RunFromRandomRecords(void (*entry)(typename Traits::Instance*), bool addressesZero) {
  const auto description = korvan::host::DescriptionOf<typename Traits::Instance>();
  const korvan::test::CycleTime cycle(10000);
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RunFrom<Traits>(entry, [&](unsigned char* record) {
      std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
      for (std::size_t i = 0; i < description.size; ++i) {
        record[i] = static_cast<unsigned char>(random());
      }
      if (addressesZero) {
        ZeroAddresses(record, description);
      }
    });
  }
}

TEST(GarbageRecord, BlocksWithoutAddressesStayInsideAndRecoverAfterOneDisabledCall) {
#define KORVAN_TEST_GARBAGE(block, variant, file)                                             \
  if (std::string_view(#block) != "TimeDelay" && std::string_view(#block) != "PWMSchedule") { \
    SCOPED_TRACE(#block);                                                                     \
    RunFromRandomRecords<korvan::fuzz::block>(Korvan##block, false);                          \
  }
  KORVAN_BLOCKS(KORVAN_TEST_GARBAGE)
#undef KORVAN_TEST_GARBAGE
}

TEST(GarbageRecord, EveryBlockStaysInsideAndRecoversFromRandomInternalsWithoutAddresses) {
#define KORVAN_TEST_GARBAGE(block, variant, file)                   \
  {                                                                 \
    SCOPED_TRACE(#block);                                           \
    RunFromRandomRecords<korvan::fuzz::block>(Korvan##block, true); \
  }
  KORVAN_BLOCKS(KORVAN_TEST_GARBAGE)
#undef KORVAN_TEST_GARBAGE
}

// Zero records that claim to run: the flags of an enabled block with valid parameters, and counts
// of channels or samples with no table or buffer behind them. Fields a block does not have are
// skipped.
struct Forced {
  std::string_view field;
  std::string_view member;
  double value;
};

struct FlagStart {
  const char* name;
  std::vector<Forced> forced;
  bool everyInternalBool;  // every internal BOOL TRUE besides the fields above
};

const std::vector<FlagStart>& FlagStarts() {
  static const std::vector<FlagStart> starts = {
      {"running flags, three channels without tables",
       {{"EnableOld", "", 1},
        {"EnableParametersValid", "", 1},
        {"ParametersValid", "", 1},
        {"Channels", "ChannelCount", 3}},
       false},
      // 5 samples are needed: a buffer must be requested, and the 0 held must not be released.
      {"running flags, a capacity of 3 samples without a buffer",
       {{"EnableOld", "", 1}, {"ParametersValid", "", 1}, {"DelayLine", "Capacity", 3}},
       false},
      // The capacity covers the 5 samples: without the buffer nothing may be written.
      {"running flags, a full line of 10000 samples without a buffer",
       {{"EnableOld", "", 1},
        {"ParametersValid", "", 1},
        {"DelayLine", "Capacity", 10000},
        {"DelayLine", "SampleCount", 5},
        {"DelayLine", "FillCount", 5},
        {"DelayLine", "WriteIndex", 2}},
       false},
      {"every internal flag, counts without tables or buffer",
       {{"Channels", "ChannelCount", 500},
        {"Channels", "ChannelIndex", 499},
        {"DelayLine", "Capacity", 10000},
        {"DelayLine", "SampleCount", 10000},
        {"DelayLine", "FillCount", 10000}},
       true},
  };
  return starts;
}

template <class Traits>
void RunFromFlagStarts(void (*entry)(typename Traits::Instance*)) {
  const auto description = korvan::host::DescriptionOf<typename Traits::Instance>();
  const korvan::test::CycleTime cycle(10000);
  for (const FlagStart& start : FlagStarts()) {
    SCOPED_TRACE(start.name);
    RunFrom<Traits>(entry, [&](unsigned char* record) {
      std::memset(record, 0, description.size);
      if (start.everyInternalBool) {
        for (const FieldInfo& field : description.fields) {
          if (field.role == FieldRole::Internal && field.type == FieldType::BOOL) {
            record[field.offset] = 1;
          }
        }
      }
      for (const Forced& forced : start.forced) {
        Force(record, description, forced.field, forced.member, forced.value);
      }
    });
  }
}

TEST(GarbageRecord, EveryBlockStaysInsideAndRecoversFromZeroRecordsThatClaimToRun) {
#define KORVAN_TEST_GARBAGE(block, variant, file)          \
  {                                                        \
    SCOPED_TRACE(#block);                                  \
    RunFromFlagStarts<korvan::fuzz::block>(Korvan##block); \
  }
  KORVAN_BLOCKS(KORVAN_TEST_GARBAGE)
#undef KORVAN_TEST_GARBAGE
}

}  // namespace
