// The status list names, for each code, the blocks that raise it: only blocks of the block list.
// A block that refuses nothing raises no code of its own.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "host/record_fields.hpp"
#include "korvan_status.h"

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

}  // namespace
