// A robust setting from what the two tuners measured: a first-order-plus-dead-time model of the
// process fitted to the step test's static gain and the relay's critical gain and period, and the
// AMIGO PID rule of Astrom and Hagglund on that model, aimed at a maximum sensitivity of 1.4.
#pragma once

#include <optional>

#include "korvan.h"

namespace korvan::sim {

// Ks e^(-L s) / (1 + T s), or Kv e^(-L s) / s for an integrating process.
struct ProcessModel {
  bool integrating = false;
  double gain = 0.0;      // Ks, or Kv per second
  double lag = 0.0;       // T, s; 0 when integrating
  double deadTime = 0.0;  // L, s
};

// The self-regulating model that has static gain `ks` and, at the frequency 2 pi / tu, the phase
// -180 deg and the gain 1 / ku. None when ks ku <= 1: no lag and dead time then give that pair.
std::optional<ProcessModel> FitSelfRegulating(double ks, double ku, double tu);

// The self-regulating model whose limit cycle under a relay of half step `relayAmplitude` and
// switching band +-`hysteresis` has the half swing `amplitude` and the period `tu`, from the
// closed form of that cycle; none when no lag and dead time give it. Exact on a first-order
// process with dead time, where the describing function behind Ku is not (its process output is
// near a square wave).
std::optional<ProcessModel> FitLimitCycle(double ks, double relayAmplitude, double amplitude,
                                          double hysteresis, double tu);

// The integrating model with phase -180 deg and gain 1 / ku at 2 pi / tu: L = tu / 4.
ProcessModel FitIntegrating(double ku, double tu);

// AMIGO PID settings for the model, with the derivative filter Tf = Td / 10.
PIDParameters AmigoSettings(const ProcessModel& model);

// The AMIGO set-point weight b of the proportional part for the model: 0 on a lag-dominated
// process (normalised dead time L / (L + T) at most 0.5, and on an integrating one), else 1.
double AmigoSetPointWeight(const ProcessModel& model);

}  // namespace korvan::sim
