// Limiting to a band as every block with an output band does it: the upper limit first, the
// lower limit last, so that the lower one wins when the two cross.
#pragma once

#include "korvan.h"

namespace korvan {

// The smaller of the value and the upper limit, then the lower limit if that is greater.
inline REAL LimitTo(REAL value, REAL lower, REAL upper) {
  const REAL limited = value < upper ? value : upper;
  return lower > limited ? lower : limited;
}

}  // namespace korvan
