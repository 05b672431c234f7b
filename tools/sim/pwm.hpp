// One period of the PWM schedule block over a set of channels: the pulse pattern of every
// channel, call by call, and the powers the block reports.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korvan.h"
#include "korvan_status.h"
#include "tools/sim/module.hpp"
#include "tools/sim/runtime.hpp"

namespace korvan::sim {

// The block's own limit, and ours for the drawing: a period of more calls than this is refused.
inline constexpr std::size_t kMostChannels = KORVAN_MAX_CHANNELS;
inline constexpr double kMostCallsPerPeriod = 1000.0;
// The run, and its diagram, cover this many periods.
inline constexpr std::size_t kPeriodsShown = 3;

struct PwmSetup {
  std::vector<REAL> demands;       // % per channel
  std::vector<REAL> powers;        // per channel; empty: no array of powers
  std::optional<double> maxPower;  // power limitation on when given
  double period = 0.1;             // s
  double minPulse = 0.0;           // s
  double minPause = 0.0;           // s
  DINT mode = 0;                   // 0 move to the period end, 1 split
  UDINT cycle = 10000;             // task cycle time, us
};

struct PwmResult {
  std::vector<std::string> patterns;  // per channel, one letter per call: H on, L off
  std::size_t callsPerPeriod = 0;     // calls of the first period; the patterns hold more
  std::vector<REAL> dutyCycles;       // in force, %
  std::vector<double> powerInUse;     // per call: sum of the powers of the channels that are on
  REAL requiredPower = 0.0F;
  REAL totalPower = 0.0F;
  bool powerLimited = false;
  bool limitationActive = false;
  std::vector<std::string> notes;  // warnings of the block
};

// Runs kPeriodsShown periods; throws RunError when the block refuses the parameters.
PwmResult RunPwm(const Module& module, const PwmSetup& setup, Progress& progress);

void WritePwmDiagram(const std::filesystem::path& path, const PwmSetup& setup,
                     const PwmResult& result);

}  // namespace korvan::sim
