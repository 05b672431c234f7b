// Step-response identification: the straight-line fit of a process at rest, the sum time
// constant of a step response, and the T-sum tuning rule. Pure arithmetic over caller-owned
// fields; nothing is kept between calls.
#pragma once

#include "korvan.h"

namespace korvan {

// One recursive least-squares update of the line y = theta[0] x + theta[1] with the forgetting
// factor lambda (1 = none). covariance holds the symmetric 2 x 2 matrix as P11, P12, P22. The
// residual is the a-priori prediction error. Errors and P.phi in REAL, the update in LREAL.
void RecLQIdentPoly(REAL x, REAL y, REAL* theta, REAL* covariance, REAL lambda, REAL* residual);

// Adds one rectangle (y - y0) T to the area under the step response and returns the sum time
// constant t - area / (y - y0), or t while area and response do not share a sign.
REAL Calc_T_sum(REAL y, REAL y0, REAL t, REAL sampleTime, REAL* area);

// PID parameters of the fast T-sum rule from the static process gain and T-sum. With a process
// gain of 0 the gain result is left as the caller had it.
void T_Sum_Settings(REAL processGain, REAL sumTimeConstant, REAL* gain, REAL* integrationTime,
                    REAL* derivativeTime, REAL* filterTime);

// The step response over a record of kRecordStretches equal stretches of the step: each holds
// the sum of the response over its cycles. Once every stretch is full, pairs are merged and the
// stretches are twice as long, so that the record always covers the whole step with at least half
// of its stretches.
inline constexpr UDINT kRecordStretches = 32;

// Adds one cycle's response to the record.
void RecordResponse(REAL response, REAL* record, UDINT* spacing, UDINT* cycles);

// The deepest valley in a sequence of increments: the largest amount by which an increment lies
// below both the largest one before it and the largest one after it. A response that settles
// once (a process of lags and dead time) has increments that rise to one peak and fall after it;
// a second rise, a load change for one, leaves a valley between two peaks.
REAL DeepestValley(const REAL* increments, UDINT count);

// Whether b, a sample between its neighbours a and c, is an isolated outlier: beyond both of them
// on the same side, by more than the threshold.
bool IsolatedOutlier(REAL a, REAL b, REAL c, REAL threshold);

// Sums of a least-squares line y = slope x + intercept, LREAL: n, sum x, sum x^2, sum y, sum x y.
// `add` FALSE takes a sample back out.
void AddToLineSums(LREAL* sums, REAL x, REAL y, bool add);

// The least-squares line of the sums; FALSE (and nothing written) for fewer than two distinct x.
bool LineOfSums(const LREAL* sums, LREAL* slope, LREAL* intercept);

}  // namespace korvan
