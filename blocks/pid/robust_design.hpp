// A robust PID setting from what the two tuners measured: process models fitted to the relay's
// limit cycle and the step test's static gain (or the step test's own model where there is no
// relay test), the AMIGO rules of Astrom and Hagglund on the more conservative model, a derivative
// filter chosen from the measured noise, and the maximum sensitivity the setting has on its model.
// Pure arithmetic in REAL over the figures given; nothing is kept between calls.
#pragma once

#include "blocks/pid/loop_sensitivity.hpp"
#include "korvan.h"

namespace korvan {

// What the relay test measured.
struct RelayFigures {
  REAL criticalGain;    // Ku = 4 d / (pi a), the describing function's
  REAL criticalPeriod;  // Tu, s
  REAL amplitude;       // a: half the peak-to-peak swing of the process value
  REAL relayStep;       // d: half the span between the two relay levels
  REAL band;            // e: half width of the switching band on the control error
  REAL outputRange;     // MaxOut - MinOut of the run
};

// What the step test measured.
struct StepFigures {
  REAL processGain;  // Ks
  REAL lag;          // T of the model Ks e^(-Ls) / (1 + Ts) fitted to the response's moments, s
  REAL deadTime;     // L of that model, s
};

// The model a setting rests on.
enum class Basis : USINT {
  DescribingFunction = 1,  // Ks e^(-Ls) / (1 + Ts) matching Ks, Ku and Tu
  LimitCycle = 2,          // the same kind of model from Ks and the relay's cycle in closed form
  DeadTimeLimit = 3,       // Ks e^(-Ls) with L = Tu / 2: the cycle is near a square wave
  RelayAlone = 4,          // an integrating process: any lag that the relay's cycle allows
  StepModel = 5,           // Ks e^(-Ls) / (1 + Ts) of the step test alone, fitted by its moments
};

struct RobustSetting {
  PIDParameters pid;
  REAL proportionalWeight;  // b of KorvanPID2DOF
  ProcessModel model;       // for RelayAlone, the member without lag
  Basis basis;
  REAL maxSensitivity;   // Ms of the setting on its model (RelayAlone: the largest over the lags)
  REAL outNoise;         // standard deviation of Out that the measurement noise causes
  bool noiseAboveBound;  // outNoise exceeds the bound: no filter or PI keeps it within
};

// Whether the relay's half swing a fits a process of static gain ks under the relay's half step
// d: a first-order process with dead time swings by less than ks d; beyond half as much again,
// the two tests did not see the same linear process.
bool SwingFitsGain(REAL ks, REAL amplitude, REAL relayStep);

// The setting for a self-regulating process; false when the relay's swing is beyond what Ks
// allows (the two tests do not describe the same linear process) or the setting would not be
// stable on its own model (figures no process gives). `noise` is the standard
// deviation of the measurement noise, `noiseBound` the largest of Out it may cause, `cycle` the
// controller's cycle time.
bool SelfRegulatingSetting(const StepFigures& step, const RelayFigures& relay, REAL noise,
                           REAL noiseBound, REAL cycle, RobustSetting* setting);

// The setting for a self-regulating process from the step test alone: the AMIGO rule on the
// step's own model, its dead time at least one cycle (the task's sampling delays every loop by
// about that much, and the moments resolve no less) and a lag below one cycle taken as none;
// false where the setting would not be stable on that model.
bool StepModelSetting(const StepFigures& step, REAL noise, REAL noiseBound, REAL cycle,
                      RobustSetting* setting);

// The setting for an integrating process from the relay alone; false when the cycle gives no
// model (a band as wide as the swing) or the setting is not stable on every member of the family.
bool IntegratingSetting(const RelayFigures& relay, REAL noise, REAL noiseBound, REAL cycle,
                        RobustSetting* setting);

// How much of the measurement noise's standard deviation reaches Out through the setting at
// the cycle time: K (1 + Td s / (1 + Tf s)) as KorvanPID samples it.
REAL NoiseGainOf(const PIDParameters& pid, REAL cycle);

}  // namespace korvan
