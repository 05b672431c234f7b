// e^x, correctly rounded, for the derivative filter's pole exp(-T/Tf): the same bits on every
// target whatever its C library, whose exp rounds the last bit differently from one library (and
// one CPU) to another.
#pragma once

#include "korvan.h"

namespace korvan {

// e^x for a REAL x in [-1, 0], rounded to the nearest LREAL; NaN for any other x. Plain LREAL
// additions and products alone, no library call.
LREAL Exp(REAL x);

}  // namespace korvan
