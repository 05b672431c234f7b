#include "frame/operations.hpp"
#include "korvan_platform.h"

namespace korvan {

REAL GetCycleTime() {
  // A fresh query each time: nothing of the platform block is kept between calls.
  TaskTimingInstance timing{};
  timing.Enable = true;
  TaskTiming(&timing);
  return static_cast<REAL>(timing.CycleTime) / 1000000.0F;
}

}  // namespace korvan
