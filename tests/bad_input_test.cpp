// Bad input that the fuzz targets (fuzz/) found mishandled, kept here as regressions: each case
// is the shortest call sequence that showed the fault.
#include <gtest/gtest.h>

#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;

// A BOOL input byte other than 0 and 1 reads as TRUE, and the BOOL outputs are still 0 or 1.
TEST(BadInput, PidManualOfAnyNonZeroByteShowsManualActiveAsOne) {
  CycleTime cycle(10000);
  KorvanPIDInstance inst{};
  inst.Gain = 1.0F;
  inst.MinOut = -10.0F;
  inst.MaxOut = 10.0F;
  inst.ManualOut = 4.0F;
  inst.Manual = 255;
  inst.Enable = 1;
  KorvanPID(&inst);
  EXPECT_EQ(inst.Out, 4.0F);
  EXPECT_EQ(inst.ManualActive, 1);
}

}  // namespace
