// How robust a PID loop is on a process model: the maximum sensitivity Ms, the largest
// |1 / (1 + C(jw) G(jw))|, and whether the loop is stable, from the frequency response with the
// dead time exact. A deterministic search in REAL over a bounded grid, without allocation.
#pragma once

#include "korvan.h"

namespace korvan {

// K e^(-L s) / (1 + T s), or K e^(-L s) / (s (1 + T s)) for an integrating process (K per second).
struct ProcessModel {
  REAL gain;
  REAL lag;       // T, s; 0 for none
  REAL deadTime;  // L, s
  bool integrating;
};

struct LoopRobustness {
  REAL maxSensitivity;  // Ms; 0 when the loop is unstable
  bool stable;          // the Nyquist curve does not encircle -1
};

// The loop of KorvanPID's law K (1 + 1 / (Ti s) + Td s / (1 + Tf s)) on the model. The setting has
// integral action (Ti > 0), a positive gain, and a filter (Tf > 0) wherever Td > 0; the model a
// positive gain and no negative time. Outside that the loop counts as unstable.
LoopRobustness RobustnessOf(const PIDParameters& pid, const ProcessModel& model);

}  // namespace korvan
