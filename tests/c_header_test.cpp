/*
 * Calls a check function with C linkage and expects 10.
 */
#include <gtest/gtest.h>

extern "C" int KorvanCheckFromC(void);

#include "tests/support/test_support.hpp"

TEST(CHeader, ACProgramRunsABlock) {
  korvan::test::CycleTime cycle(10000);
  EXPECT_EQ(KorvanCheckFromC(), 10);
}
