#include "dsys/arithmetic.hpp"

#include "blocks/pid/step_identification.hpp"

namespace korvan {
namespace {

// The fast setting of the T-sum rule: Kp = 2 / Ks, Ti = 0.8 T-sum, Td = 0.194 T-sum.
constexpr REAL kTSumGainNumerator = 2.0F;
constexpr LREAL kTSumIntegrationShare = 0.8;
constexpr LREAL kTSumDerivativeShare = 0.194;
// The derivative filter takes a tenth of the derivative time.
constexpr REAL kFilterDivisor = 10.0F;

}  // namespace

void RecLQIdentPoly(REAL x, REAL y, REAL* theta, REAL* covariance, REAL lambda, REAL* residual) {
  const LREAL error = y - (theta[0] * x + theta[1]);
  const LREAL p1 = covariance[0] * x + covariance[1];
  const LREAL p2 = covariance[1] * x + covariance[2];
  const LREAL s = (static_cast<LREAL>(lambda) + static_cast<LREAL>(x) * p1) + p2;
  const LREAL k1 = p1 / s;
  const LREAL k2 = p2 / s;
  theta[0] = static_cast<REAL>(theta[0] + k1 * error);
  theta[1] = static_cast<REAL>(theta[1] + k2 * error);
  // All three from the old matrix: P12 is read again after P11 is stored.
  const LREAL p11 = covariance[0];
  const LREAL p12 = covariance[1];
  const LREAL p22 = covariance[2];
  // Dividing by a forgetting factor of exactly 1 changes no value: the divisions are skipped.
  const bool forgetting = lambda != 1.0F;
  const LREAL q11 = p11 - k1 * p1;
  const LREAL q12 = p12 - k1 * p2;
  const LREAL q22 = p22 - k2 * p2;
  covariance[0] = static_cast<REAL>(forgetting ? q11 / lambda : q11);
  covariance[1] = static_cast<REAL>(forgetting ? q12 / lambda : q12);
  covariance[2] = static_cast<REAL>(forgetting ? q22 / lambda : q22);
  *residual = static_cast<REAL>(error);
}

REAL Calc_T_sum(REAL y, REAL y0, REAL t, REAL sampleTime, REAL* area) {
  *area = *area + (y - y0) * sampleTime;
  const REAL response = y - y0;
  // Until the response has moved away from y0 on the side of its area there is nothing to
  // divide by; the elapsed time is the best bound there is.
  if ((*area > 0.0F && response > 0.0F) || (*area < 0.0F && response < 0.0F)) {
    return t - *area / response;
  }
  return t;
}

void T_Sum_Settings(REAL processGain, REAL sumTimeConstant, REAL* gain, REAL* integrationTime,
                    REAL* derivativeTime, REAL* filterTime) {
  if (processGain != 0.0F) {
    *gain = kTSumGainNumerator / processGain;
  }
  *integrationTime = static_cast<REAL>(sumTimeConstant * kTSumIntegrationShare);
  *derivativeTime = static_cast<REAL>(sumTimeConstant * kTSumDerivativeShare);
  *filterTime = *derivativeTime / kFilterDivisor;
}

void RecordResponse(REAL response, REAL* record, UDINT* spacing, UDINT* cycles) {
  record[*cycles / *spacing] += response;
  *cycles = *cycles + 1U;
  // Merged as soon as the last stretch is full, so that the one in progress always has a place.
  if (*cycles / *spacing >= kRecordStretches) {
    for (UDINT i = 0; i < kRecordStretches / 2U; ++i) {
      record[i] = record[2U * i] + record[2U * i + 1U];
    }
    for (UDINT i = kRecordStretches / 2U; i < kRecordStretches; ++i) {
      record[i] = 0.0F;
    }
    *spacing = *spacing * 2U;
  }
}

REAL DeepestValley(const REAL* increments, UDINT count) {
  REAL deepest = 0.0F;
  for (UDINT j = 1; j + 1U < count; ++j) {
    REAL before = increments[0];
    for (UDINT i = 1; i < j; ++i) {
      before = increments[i] > before ? increments[i] : before;
    }
    REAL after = increments[j + 1U];
    for (UDINT i = j + 2U; i < count; ++i) {
      after = increments[i] > after ? increments[i] : after;
    }
    const REAL depth = (before < after ? before : after) - increments[j];
    deepest = depth > deepest ? depth : deepest;
  }
  return deepest;
}

bool IsolatedOutlier(REAL a, REAL b, REAL c, REAL threshold) {
  const REAL lower = a < c ? a : c;
  const REAL upper = a < c ? c : a;
  return b - upper > threshold || lower - b > threshold;
}

// Without products by the weight: on a target without double-precision hardware each costs as
// much as the sums.
void AddToLineSums(LREAL* sums, REAL x, REAL y, bool add) {
  const LREAL lx = x;
  const LREAL ly = y;
  const LREAL xx = lx * lx;
  const LREAL xy = lx * ly;
  if (add) {
    sums[0] += 1.0;
    sums[1] += lx;
    sums[2] += xx;
    sums[3] += ly;
    sums[4] += xy;
  } else {
    sums[0] -= 1.0;
    sums[1] -= lx;
    sums[2] -= xx;
    sums[3] -= ly;
    sums[4] -= xy;
  }
}

bool LineOfSums(const LREAL* sums, LREAL* slope, LREAL* intercept) {
  const LREAL n = sums[0];
  const LREAL spread = n * sums[2] - sums[1] * sums[1];
  if (!(n >= 2.0) || !(spread > 0.0)) {
    return false;
  }
  *slope = (n * sums[4] - sums[1] * sums[3]) / spread;
  *intercept = (sums[3] - *slope * sums[1]) / n;
  return true;
}

}  // namespace korvan
