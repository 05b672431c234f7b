// The time series of one run, one row per controller task cycle.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace korvan::sim {

// Marks a column a run does not have (the step tuner has no set value).
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

struct Trace {
  std::vector<double> time;          // s
  std::vector<double> setValue;      // set value in force
  std::vector<double> actualValue;   // the process value as the controller measured it
  std::vector<double> processValue;  // the process value without measurement noise
  std::vector<double> out;           // controller (or tuner) output
  std::vector<double> load;          // load disturbance at the process input

  void Add(double t, double sp, double actual, double process, double output, double disturbance) {
    time.push_back(t);
    setValue.push_back(sp);
    actualValue.push_back(actual);
    processValue.push_back(process);
    out.push_back(output);
    load.push_back(disturbance);
  }
  std::size_t Size() const { return time.size(); }
};

}  // namespace korvan::sim
