#include "dsys/arithmetic.hpp"

#include "dsys/bilin.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "korvan_status.h"

namespace korvan {
namespace {

// Highest order served by the closed forms: the highest a block runs.
constexpr int kClosedFormOrders = KORVAN_MAX_ORDER;

constexpr int Binomial(int n, int k) {
  if (k < 0 || k > n) {
    return 0;
  }
  int result = 1;
  for (int i = 1; i <= k; ++i) {
    result = result * (n - k + i) / i;
  }
  return result;
}

// W(n, j, k): the coefficient of z^j in (z - 1)^k (z + 1)^(n - k). Integers, computed once by
// the compiler, so that no closed-form order needs the power function or nCk at run time.
constexpr int Weight(int n, int j, int k) {
  int weight = 0;
  const int first = k - j > 0 ? k - j : 0;
  const int last = n - j < k ? n - j : k;
  for (int i = first; i <= last; ++i) {
    const int term = Binomial(k, i) * Binomial(n - k, n - j - i);
    weight += (i % 2 == 0) ? term : -term;
  }
  return weight;
}

// The weights of order n form an (n + 1) x (n + 1) block, W(n, j, k) at j (n + 1) + k; the blocks
// of orders 1 ... n - 1 come before it, 2^2 + ... + n^2 = n (n + 1) (2n + 1) / 6 - 1 weights.
// Every weight lies within +-2^n (the coefficients of (z - 1)^k (z + 1)^(n - k) sum to 2^n in
// magnitude), so 16 bits hold them.
constexpr std::size_t BlockStart(int n) {
  return static_cast<std::size_t>(n * (n + 1) * (2 * n + 1) / 6 - 1);
}

using WeightTable = std::array<std::int16_t, BlockStart(kClosedFormOrders + 1)>;

constexpr WeightTable MakeWeights() {
  WeightTable table{};
  for (int n = 1; n <= kClosedFormOrders; ++n) {
    for (int j = 0; j <= n; ++j) {
      for (int k = 0; k <= n; ++k) {
        table[BlockStart(n) + static_cast<std::size_t>(j * (n + 1) + k)] =
            static_cast<std::int16_t>(Weight(n, j, k));
      }
    }
  }
  return table;
}

constexpr WeightTable kWeights = MakeWeights();

constexpr int WeightAt(int n, int j, int k) {
  return kWeights[BlockStart(n) + static_cast<std::size_t>(j * (n + 1) + k)];
}

// Every weight is where WeightAt looks for it, and none lost bits on the way into 16.
constexpr bool TableHoldsEveryWeight() {
  for (int n = 1; n <= kClosedFormOrders; ++n) {
    for (int j = 0; j <= n; ++j) {
      for (int k = 0; k <= n; ++k) {
        if (WeightAt(n, j, k) != Weight(n, j, k)) {
          return false;
        }
      }
    }
  }
  return true;
}
static_assert(TableHoldsEveryWeight());

// The written-out forms of the lowest orders, as a check of the table.
static_assert(WeightAt(1, 0, 0) == 1 && WeightAt(1, 0, 1) == -1 && WeightAt(1, 1, 1) == 1);
static_assert(WeightAt(2, 1, 0) == 2 && WeightAt(2, 1, 1) == 0 && WeightAt(2, 1, 2) == -2);
static_assert(WeightAt(3, 1, 0) == 3 && WeightAt(3, 1, 1) == -1 && WeightAt(3, 1, 2) == -1 &&
              WeightAt(3, 1, 3) == 3);
static_assert(WeightAt(5, 2, 0) == 10 && WeightAt(5, 0, 5) == -1);

// Q[j] = sum over k = 0..n, left to right, of W(n, j, k) * p_k, one product per non-zero weight,
// with p_k = (c_k * T^(n-k)) * 2^k. The fixed order keeps the rounding the same on every build.
void ClosedForm(int n, const LREAL* powersOfT, const LREAL* c, LREAL* q) {
  LREAL p[kClosedFormOrders + 1];
  LREAL twoToK = 1.0;
  for (int k = 0; k <= n; ++k) {
    p[k] = (c[k] * powersOfT[n - k]) * twoToK;
    twoToK *= 2.0;
  }
  for (int j = 0; j <= n; ++j) {
    LREAL sum = 0.0;
    bool first = true;
    for (int k = 0; k <= n; ++k) {
      const int weight = WeightAt(n, j, k);
      if (weight == 0) {
        continue;
      }
      const LREAL term = static_cast<LREAL>(weight) * p[k];
      sum = first ? term : sum + term;
      first = false;
    }
    q[j] = sum;
  }
}

}  // namespace

void BiLin(USINT n, REAL sampleTime, const LREAL* continuousNumerator,
           const LREAL* continuousDenominator, LREAL* discreteNumerator,
           LREAL* discreteDenominator) {
  if (n == 0) {
    discreteNumerator[0] = continuousNumerator[0];
    discreteDenominator[0] = continuousDenominator[0];
    return;
  }
  if (n <= kClosedFormOrders) {
    // T widened once; its powers by successive multiplication, T^m = T * T^(m-1).
    const auto t = static_cast<LREAL>(sampleTime);
    LREAL powersOfT[kClosedFormOrders + 1];
    powersOfT[0] = 1.0;
    powersOfT[1] = t;
    for (int m = 2; m <= n; ++m) {
      powersOfT[m] = t * powersOfT[m - 1];
    }
    ClosedForm(n, powersOfT, continuousNumerator, discreteNumerator);
    ClosedForm(n, powersOfT, continuousDenominator, discreteDenominator);
    return;
  }
  for (int j = 0; j <= n; ++j) {
    const auto index = static_cast<USINT>(j);
    discreteNumerator[j] = BiLinS(index, n, sampleTime, continuousNumerator);
    discreteDenominator[j] = BiLinS(index, n, sampleTime, continuousDenominator);
  }
}

// Products instead of the power function: 2^k by doubling is exact, and T^m = T * T^(m-1) is
// how the closed forms form the powers of T.
LREAL BiLinS(USINT j, USINT n, REAL sampleTime, const LREAL* continuous) {
  const auto t = static_cast<LREAL>(sampleTime);
  LREAL sum = 0.0;
  LREAL twoToK = 1.0;
  for (int k = 0; k <= n; ++k, twoToK = twoToK * 2.0) {
    LREAL powerOfT = 1.0;
    for (int m = 1; m <= n - k; ++m) {
      powerOfT = t * powerOfT;
    }
    LREAL total = 0.0;
    const int first = k - j > 0 ? k - j : 0;
    const int last = n - j < k ? n - j : k;
    for (int i = first; i <= last; ++i) {
      const LREAL term = nCk(static_cast<USINT>(k), static_cast<USINT>(i)) *
                         nCk(static_cast<USINT>(n - k), static_cast<USINT>(n - j - i));
      total = (i % 2 == 0) ? total + term : total - term;
    }
    sum = sum + continuous[k] * twoToK * powerOfT * total;
  }
  return sum;
}

LREAL nCk(USINT n, USINT k) {
  if (k > n) {
    k = n;
  }
  if (k == 0 || k == n) {
    return 1.0;
  }
  if (k == 1 || k == n - 1) {
    return static_cast<LREAL>(n);
  }
  if (n - k < k) {
    k = static_cast<USINT>(n - k);
  }
  // n/k * (n-1)/(k-1) * ... * (n-k+1)/1, each quotient of integers converted to LREAL.
  LREAL result = static_cast<LREAL>(n) / static_cast<LREAL>(k);
  while (k > 1) {
    --n;
    --k;
    result = result * (static_cast<LREAL>(n) / static_cast<LREAL>(k));
  }
  return result;
}

}  // namespace korvan
