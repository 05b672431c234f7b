// The status list names, for each code, the blocks that raise it: only blocks of the block list,
// and every block among those of each code it puts out when it refuses a parameter. A block that
// refuses nothing raises no code of its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "host/record_fields.hpp"
#include "korvan_records.h"
#include "korvan_status.h"
#include "tests/support/test_support.hpp"
#include "tests/support/valid_record.hpp"

namespace {

TEST(StatusList, RaisedByNamesOnlyBlocksOfTheList) {
  std::set<std::string> blocks;
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    blocks.insert(std::string(block.name));
  }
#define KORVAN_TEST_RAISED_BY(name, value, severity, by, meaning)      \
  {                                                                    \
    std::istringstream words(KorvanStatusRaisedBy(Korvan##name));      \
    int count = 0;                                                     \
    for (std::string word; words >> word; ++count) {                   \
      EXPECT_EQ(blocks.count(word), 1U) << #name << " names " << word; \
    }                                                                  \
    EXPECT_GT(count, 0) << #name;                                      \
  }
  KORVAN_STATUS_CODES(KORVAN_TEST_RAISED_BY)
#undef KORVAN_TEST_RAISED_BY
  EXPECT_STREQ(KorvanStatusRaisedBy(0), "");
}

// Each REAL parameter of the block's valid set in turn NaN, infinite or negative: at the enable
// edge (the error of a refused set) and on an update (its warning). The fuzz seeds refuse only
// updates, so without this a block's name missing from an error's "raised by" would pass.
template <class Traits>
void ExpectRefusalsNameTheBlock(void (*entry)(typename Traits::Instance*)) {
  using Inst = typename Traits::Instance;
  constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
  constexpr double kBad[] = {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, -1.0};
  korvan::test::CycleTime cycle(10000);
  for (const korvan::host::FieldInfo& field : korvan::host::RecordInfo<Inst>::kFields) {
    if (field.role != korvan::host::FieldRole::Parameter ||
        field.type != korvan::host::FieldType::REAL) {
      continue;
    }
    for (const double bad : kBad) {
      SCOPED_TRACE(std::string(field.name) + " = " + std::to_string(bad));
      Inst atEnable{};
      Inst onUpdate{};
      auto* enableBytes = reinterpret_cast<unsigned char*>(&atEnable);
      auto* updateBytes = reinterpret_cast<unsigned char*>(&onUpdate);
      korvan::test::WriteValidInputs<Traits>(enableBytes);
      korvan::test::WriteValidInputs<Traits>(updateBytes);
      const korvan::test::ApplicationArrays<Traits> arrays(enableBytes);
      arrays.Attach(enableBytes);
      arrays.Attach(updateBytes);
      korvan::test::WriteNumber(enableBytes, field, 0, bad);
      entry(&atEnable);
      EXPECT_TRUE(korvan::test::StatusNamesItsBlock(atEnable));
      entry(&onUpdate);
      korvan::test::WriteNumber(updateBytes, field, 0, bad);
      if constexpr (requires { onUpdate.Update; }) {
        onUpdate.Update = true;
      }
      entry(&onUpdate);
      EXPECT_TRUE(korvan::test::StatusNamesItsBlock(onUpdate));
      atEnable.Enable = false;
      onUpdate.Enable = false;
      entry(&atEnable);
      entry(&onUpdate);
    }
  }
}

TEST(StatusList, NamesEveryBlockAmongTheRaisersOfTheCodesOfItsRefusedSets) {
#define KORVAN_TEST_REFUSALS(block, variant, file)                  \
  {                                                                 \
    SCOPED_TRACE(#block);                                           \
    ExpectRefusalsNameTheBlock<korvan::fuzz::block>(Korvan##block); \
  }
  KORVAN_BLOCKS(KORVAN_TEST_REFUSALS)
#undef KORVAN_TEST_REFUSALS
}

// A parameter whose comment lacks its tag is read as an input, and then nothing else would
// notice: its page says "every cycle" and the refusals above skip it. An input that refuses the
// set when it is not finite is such a parameter.
template <class Traits>
void ExpectNoInputRefusesTheSet(void (*entry)(typename Traits::Instance*)) {
  using Inst = typename Traits::Instance;
  korvan::test::CycleTime cycle(10000);
  for (const korvan::host::FieldInfo& field : korvan::host::RecordInfo<Inst>::kFields) {
    if (field.role != korvan::host::FieldRole::Input ||
        field.type != korvan::host::FieldType::REAL) {
      continue;
    }
    SCOPED_TRACE(field.name);
    Inst inst{};
    auto* bytes = reinterpret_cast<unsigned char*>(&inst);
    korvan::test::WriteValidInputs<Traits>(bytes);
    const korvan::test::ApplicationArrays<Traits> arrays(bytes);
    arrays.Attach(bytes);
    korvan::test::WriteNumber(bytes, field, 0, std::numeric_limits<double>::quiet_NaN());
    entry(&inst);
    EXPECT_NE(inst.StatusCode, KorvanErrParameterNotFinite)
        << field.name << " refuses the set, so it is a parameter: its comment in korvan.h needs "
        << "the tag that says when it is taken";
    inst.Enable = false;
    entry(&inst);
  }
}

TEST(StatusList, NoInputRefusesTheSetAsAnUntaggedParameterWould) {
#define KORVAN_TEST_INPUTS(block, variant, file)                    \
  {                                                                 \
    SCOPED_TRACE(#block);                                           \
    ExpectNoInputRefusesTheSet<korvan::fuzz::block>(Korvan##block); \
  }
  KORVAN_BLOCKS(KORVAN_TEST_INPUTS)
#undef KORVAN_TEST_INPUTS
}

}  // namespace
