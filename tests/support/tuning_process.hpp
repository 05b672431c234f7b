// A process for the tuner tests: a rest level with drift and noise, plus a
// first-order lag driven by the tuner's output. The lag is discretised exactly for a held input,
// so its step response is K u (1 - exp(-t / tau)) at the sampling instants.
#pragma once

#include <cmath>

#include "korvan.h"

namespace korvan::test {

struct TuningProcess {
  REAL level = 0.0F;               // rest value
  REAL driftPerSecond = 0.0F;      // slope of the rest value
  REAL noise = 0.0F;               // amplitude of a +, -, -, + pattern: no slope over 4 samples
  REAL gain = 1.0F;                // static gain of the lag
  REAL timeConstant = 10.0F;       // s; 0 = no lag
  REAL sampleTime = 0.1F;          // s
  int disturbedSamples = 1 << 30;  // drift and noise act on the first this many samples only

  int samples = 0;
  double lagState = 0.0;

  // The value measured now.
  REAL Value() const {
    const bool disturbed = samples < disturbedSamples;
    const double t = (disturbed ? samples : disturbedSamples) * static_cast<double>(sampleTime);
    const int phase = samples % 4;
    const REAL n = !disturbed ? 0.0F : (phase == 0 || phase == 1 ? noise : -noise);
    const double rest = level + driftPerSecond * t + n;
    return static_cast<REAL>(rest + lagState);
  }

  // Holds `in` for one sample.
  void Advance(REAL in) {
    const double target = static_cast<double>(gain) * in;
    if (timeConstant > 0.0F) {
      const double a = std::exp(-static_cast<double>(sampleTime) / timeConstant);
      lagState = a * lagState + (1.0 - a) * target;
    } else {
      lagState = target;
    }
    ++samples;
  }
};

}  // namespace korvan::test
