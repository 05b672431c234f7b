// State-space filter kernel: runs a normalised discrete transfer function of order n sample by
// sample in observer canonical form (transposed direct form II), all in LREAL. NumN[n] is the
// feedthrough D, DenN[n] = 1 is never read; the state w has n elements, owned by the caller.
#pragma once

#include "korvan.h"

namespace korvan {

// One step: y = w[n-1] + D u, then the state moves on. 2n + 1 multiplications, no division.
LREAL StateSpace(LREAL u, USINT n, const LREAL* normNumerator, const LREAL* normDenominator,
                 LREAL* state);

// Places the state at the steady state with output y0 for the constant input y0 * g, where g is
// the static-gain inverse (0 for an integrating system: output y0 with zero input).
void StateSpacePreset(LREAL y0, LREAL gainInverse, USINT n, const LREAL* normNumerator,
                      const LREAL* normDenominator, LREAL* state);

// Places the state so that the next step with the input u puts out exactly 0.
void StateSpaceReset(LREAL u, USINT n, const LREAL* normNumerator, const LREAL* normDenominator,
                     LREAL* state);

}  // namespace korvan
