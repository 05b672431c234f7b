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

}  // namespace korvan
