// The units the pulse blocks share: the PWM block and the PWM schedule count time in REAL ticks
// of 0.1 ms (seconds x 10000, a single-precision product); duty cycles and demands are in %.
#pragma once

#include "korvan.h"
#include "korvan_status.h"

namespace korvan {

inline constexpr REAL kTicksPerSecond = static_cast<REAL>(KORVAN_TICKS_PER_SECOND);

// A duty cycle or demand of the whole period, in %.
inline constexpr REAL kFullDuty = 100.0F;

}  // namespace korvan
