// An enabled limiter with the given limits, for the limiter's tests and the frame's.
#pragma once

#include "korvan.h"

namespace korvan::test {

struct LimiterParameters {
  REAL minOut = 0.0F;
  REAL maxOut = 0.0F;
  REAL rise = 0.0F;
  REAL fall = 0.0F;
};

inline KorvanLimiterInstance Limiter(const LimiterParameters& p) {
  KorvanLimiterInstance inst{};
  inst.MinOut = p.minOut;
  inst.MaxOut = p.maxOut;
  inst.RiseRateLimit = p.rise;
  inst.FallRateLimit = p.fall;
  inst.Enable = true;
  return inst;
}

}  // namespace korvan::test
