// Every block of the block list has behaviour tests of its own, in a test suite named after the
// block (TEST(PT1, ...)): the tests that run over every record (layout, garbage, bad samples)
// pass for a block that nothing else tests.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/record_fields.hpp"

namespace {

TEST(BlockList, EveryBlockHasATestSuiteOfItsOwn) {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  std::set<std::string> suites;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *unit.GetTestSuite(i);
    if (suite.total_test_count() > 0) {
      suites.insert(suite.name());
    }
  }
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    EXPECT_TRUE(suites.contains(std::string(block.name)))
        << "no test of Korvan" << block.name << " of its own: TEST(" << block.name << ", ...)";
  }
}

}  // namespace
