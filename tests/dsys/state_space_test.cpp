// The state-space kernel: it realises the normalised transfer function, and its preset and reset
// place the state where they promise.
#include "dsys/state_space.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

#include "dsys/bilin.hpp"
#include "dsys/normalise.hpp"

namespace korvan {
namespace {

constexpr int kMaxOrder = 5;

// A stable discrete system of order n: K (1 + b1 s) / prod (1 + tau_i s), discretised and
// normalised as the blocks do it, with the static-gain inverse 1/K.
struct System {
  USINT order;
  LREAL num[kMaxOrder + 1];
  LREAL den[kMaxOrder + 1];
  LREAL gainInverse;
};

System MakeStableSystem(std::mt19937& random, int n) {
  std::uniform_real_distribution<double> tau(0.05, 2.0);
  std::uniform_real_distribution<double> gain(0.5, 4.0);
  LREAL cNum[kMaxOrder + 1] = {gain(random), n > 1 ? tau(random) : 0.0};
  LREAL cDen[kMaxOrder + 1] = {1.0};
  for (int i = 0; i < n; ++i) {
    const double t = tau(random);
    for (int k = i + 1; k >= 1; --k) {
      cDen[k] += t * cDen[k - 1];
    }
  }
  cNum[1] *= cNum[0];
  System system{static_cast<USINT>(n), {}, {}, 0.0};
  BiLin(system.order, 0.01F, cNum, cDen, system.num, system.den);
  EXPECT_EQ(NormCoeffS(system.order, system.num, system.den, system.num, system.den, cNum[0],
                       cDen[0], &system.gainInverse),
            1);
  return system;
}

TEST(StateSpace, OrderZeroIsAGainWithoutState) {
  const LREAL num[1] = {2.5};
  const LREAL den[1] = {1.0};
  LREAL state[1] = {42.0};
  EXPECT_EQ(StateSpace(2.0, 0, num, den, state), 5.0);
  StateSpacePreset(7.0, 0.5, 0, num, den, state);
  StateSpaceReset(3.0, 0, num, den, state);
  EXPECT_EQ(state[0], 42.0);
}

TEST(StateSpace, OrderOneRecursion) {
  const LREAL num[2] = {0.3, 0.7};
  const LREAL den[2] = {-0.6, 1.0};
  LREAL state[1] = {0.0};
  double w = 0.0;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> input(-1.0, 1.0);
  for (int k = 0; k < 20; ++k) {
    const double u = input(random);
    const double y = w + 0.7 * u;
    w = 0.0 - (-0.6) * w + 0.3 * u;
    EXPECT_EQ(StateSpace(u, 1, num, den, state), y);
  }
}

// Against the plain difference equation of H(z) = D + N(z)/A(z) = (D A(z) + N(z)) / A(z).
TEST(StateSpace, RealisesTheTransferFunction) {
  std::mt19937 random(8);
  std::uniform_real_distribution<double> input(-1.0, 1.0);
  for (int n = 1; n <= kMaxOrder; ++n) {
    const System system = MakeStableSystem(random, n);
    double b[kMaxOrder + 1];
    for (int i = 0; i < n; ++i) {
      b[i] = system.num[i] + system.num[n] * system.den[i];
    }
    b[n] = system.num[n];
    constexpr int kSteps = 60;
    double u[kSteps] = {};
    double y[kSteps] = {};
    LREAL state[kMaxOrder] = {};
    for (int k = 0; k < kSteps; ++k) {
      u[k] = input(random);
      double expected = b[n] * u[k];
      for (int i = 0; i < n; ++i) {
        const int back = k - n + i;
        if (back >= 0) {
          expected += b[i] * u[back] - system.den[i] * y[back];
        }
      }
      y[k] = expected;
      EXPECT_NEAR(StateSpace(u[k], system.order, system.num, system.den, state), expected, 1e-12)
          << "order " << n << " step " << k;
    }
  }
}

TEST(StateSpace, FirstOutputFromRestIsTheFeedthrough) {
  const LREAL num[3] = {0.1, 0.2, 0.25};
  const LREAL strictlyProper[3] = {0.1, 0.2, 0.0};
  const LREAL den[3] = {0.3, -0.4, 1.0};
  LREAL state[2] = {};
  EXPECT_EQ(StateSpace(4.0, 2, num, den, state), 1.0);
  std::fill(std::begin(state), std::end(state), 0.0);
  EXPECT_EQ(StateSpace(4.0, 2, strictlyProper, den, state), 0.0);
}

TEST(StateSpacePreset, ConstantInputHoldsTheOutput) {
  std::mt19937 random(9);
  for (int n = 1; n <= kMaxOrder; ++n) {
    const System system = MakeStableSystem(random, n);
    LREAL state[kMaxOrder] = {1.0, -2.0, 3.0, -4.0, 5.0};
    const double y0 = 5.0;
    StateSpacePreset(y0, system.gainInverse, system.order, system.num, system.den, state);
    LREAL preset[kMaxOrder];
    std::copy(state, state + system.order, preset);
    const double u0 = y0 * system.gainInverse;
    EXPECT_NEAR(StateSpace(u0, system.order, system.num, system.den, state), y0, 1e-12) << n;
    // A fixed point to rounding: one step moves no element by more than a few ulps.
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(state[i], preset[i], 1e-13 * (1.0 + std::fabs(preset[i])))
          << "order " << n << " element " << i;
    }
    // Later steps carry that rounding through up to five poles close to z = 1, which the
    // companion form amplifies before they decay.
    for (int k = 1; k < 50; ++k) {
      EXPECT_NEAR(StateSpace(u0, system.order, system.num, system.den, state), y0, 1e-7)
          << "order " << n << " step " << k;
    }
  }
}

// An integrating system (inverse 0) holds the preset output with zero input.
TEST(StateSpacePreset, IntegratingSystemHoldsWithZeroInput) {
  const LREAL cNum[3] = {2.0, 0.0, 0.0};
  const LREAL cDen[3] = {0.0, 1.0, 0.5};
  LREAL num[3];
  LREAL den[3];
  LREAL inverse = -1.0;
  BiLin(2, 0.01F, cNum, cDen, num, den);
  ASSERT_EQ(NormCoeffS(2, num, den, num, den, cNum[0], cDen[0], &inverse), 1);
  ASSERT_EQ(inverse, 0.0);
  LREAL state[2] = {};
  StateSpacePreset(-3.0, inverse, 2, num, den, state);
  for (int k = 0; k < 50; ++k) {
    EXPECT_NEAR(StateSpace(0.0, 2, num, den, state), -3.0, 1e-12) << k;
  }
}

TEST(StateSpaceReset, SameInputGivesExactlyZero) {
  std::mt19937 random(10);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  for (int n = 1; n <= kMaxOrder; ++n) {
    const System system = MakeStableSystem(random, n);
    for (int trial = 0; trial < 10; ++trial) {
      LREAL state[kMaxOrder];
      for (LREAL& element : state) {
        element = value(random);
      }
      const double u = value(random);
      StateSpaceReset(u, system.order, system.num, system.den, state);
      EXPECT_EQ(StateSpace(u, system.order, system.num, system.den, state), 0.0) << n;
    }
  }
}

// For a system without static gain the reset state is the steady state of the held input.
TEST(StateSpaceReset, DifferentiatingSystemStaysAtZero) {
  const LREAL cNum[2] = {0.0, 1.0};
  const LREAL cDen[2] = {1.0, 0.2};
  LREAL num[2];
  LREAL den[2];
  LREAL inverse;
  BiLin(1, 0.01F, cNum, cDen, num, den);
  ASSERT_EQ(NormCoeffS(1, num, den, num, den, cNum[0], cDen[0], &inverse), 0);
  LREAL state[1] = {12.0};
  StateSpaceReset(2.0, 1, num, den, state);
  for (int k = 0; k < 20; ++k) {
    EXPECT_NEAR(StateSpace(2.0, 1, num, den, state), 0.0, 1e-12) << k;
  }
}

}  // namespace
}  // namespace korvan
