#include "dsys/arithmetic.hpp"

#include "dsys/state_space.hpp"

namespace korvan {
namespace {

// The state of the fixed point for the constant input u with the strictly proper part e.
void SteadyState(LREAL e, LREAL u, int n, const LREAL* numN, const LREAL* denN, LREAL* w) {
  w[0] = 0.0 - denN[0] * e + numN[0] * u;
  for (int i = 1; i <= n - 2; ++i) {
    w[i] = w[i - 1] - denN[i] * e + numN[i] * u;
  }
  w[n - 1] = e;  // for n = 1 this replaces the value written first
}

}  // namespace

LREAL StateSpace(LREAL u, USINT n, const LREAL* normNumerator, const LREAL* normDenominator,
                 LREAL* state) {
  if (n == 0) {
    return normNumerator[0] * u;
  }
  const LREAL e = state[n - 1];
  const LREAL y = e + normNumerator[n] * u;
  // Downwards, so that w[i-1] still holds its value from before the step.
  for (int i = n - 1; i >= 1; --i) {
    state[i] = state[i - 1] - normDenominator[i] * e + normNumerator[i] * u;
  }
  state[0] = 0.0 - normDenominator[0] * e + normNumerator[0] * u;
  return y;
}

void StateSpacePreset(LREAL y0, LREAL gainInverse, USINT n, const LREAL* normNumerator,
                      const LREAL* normDenominator, LREAL* state) {
  if (n == 0) {
    return;
  }
  const LREAL u0 = y0 * gainInverse;
  const LREAL e = y0 - normNumerator[n] * u0;
  SteadyState(e, u0, n, normNumerator, normDenominator, state);
}

void StateSpaceReset(LREAL u, USINT n, const LREAL* normNumerator, const LREAL* normDenominator,
                     LREAL* state) {
  if (n == 0) {
    return;
  }
  const LREAL e = (-normNumerator[n]) * u;
  SteadyState(e, u, n, normNumerator, normDenominator, state);
}

}  // namespace korvan
