// The status list names, for each code, the blocks that raise it: only blocks of the block list,
// and every block has its codes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "host/record_fields.hpp"
#include "korvan_status.h"

namespace {

TEST(StatusList, RaisedByNamesOnlyBlocksOfTheListAndEveryBlockRaisesCodes) {
  std::set<std::string> blocks;
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    blocks.insert(std::string(block.name));
  }
  std::set<std::string> raising;
#define KORVAN_TEST_RAISED_BY(name, value, severity, by, meaning)      \
  {                                                                    \
    std::istringstream words(KorvanStatusRaisedBy(Korvan##name));      \
    int count = 0;                                                     \
    for (std::string word; words >> word; ++count) {                   \
      EXPECT_EQ(blocks.count(word), 1U) << #name << " names " << word; \
      raising.insert(word);                                            \
    }                                                                  \
    EXPECT_GT(count, 0) << #name;                                      \
  }
  KORVAN_STATUS_CODES(KORVAN_TEST_RAISED_BY)
#undef KORVAN_TEST_RAISED_BY
  EXPECT_EQ(raising, blocks);
  EXPECT_STREQ(KorvanStatusRaisedBy(0), "");
}

}  // namespace
