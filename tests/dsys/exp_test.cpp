// The library's e^x outside the REALs the sweep of tests/exp compares with MPFR ([-1, 0]): +0,
// and the arguments no caller may pass, which must give NaN and never reach the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsys/exp.hpp"

namespace {

TEST(Exp, OfZeroIsOne) {
  EXPECT_EQ(korvan::Exp(0.0F), 1.0);
  EXPECT_EQ(korvan::Exp(-0.0F), 1.0);
}

TEST(Exp, IsNaNOutsideItsDomain) {
  for (const REAL x :
       {std::numeric_limits<REAL>::quiet_NaN(), std::numeric_limits<REAL>::infinity(),
        -std::numeric_limits<REAL>::infinity(), std::nextafter(-1.0F, -2.0F), -4096.0F,
        std::numeric_limits<REAL>::denorm_min(), 1.0F}) {
    EXPECT_TRUE(std::isnan(korvan::Exp(x))) << x;
  }
}

}  // namespace
