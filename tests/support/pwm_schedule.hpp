// A PWM schedule with the application's arrays of demands and powers, for the schedule tests.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace korvan::test {

// A random number below n.
inline unsigned Below(std::mt19937& random, std::size_t n) {
  return static_cast<unsigned>(random() % n);
}

struct Schedule {
  KorvanPWMScheduleInstance inst{};
  std::vector<REAL> demands;
  std::vector<REAL> powers;

  // Period 0.1 s, no minimum pulse or pause, mode 0; one channel per demand, powers 1000 each
  // unless given. Enable TRUE, so that the first call is the enable edge.
  explicit Schedule(std::vector<REAL> demandValues, std::vector<REAL> powerValues = {})
      : demands(std::move(demandValues)), powers(std::move(powerValues)) {
    if (powers.empty()) {
      powers.assign(demands.size(), 1000.0F);
    }
    inst.Period = 0.1F;
    inst.NumberOfChannels = static_cast<UINT>(demands.size());
    inst.DutyCycleAddress = reinterpret_cast<ADDRESS>(demands.data());
    inst.PowerAddress = reinterpret_cast<ADDRESS>(powers.data());
    inst.Enable = true;
  }

  // Leaves nothing held behind in the host's memory account.
  ~Schedule() { Disable(); }
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;

  void Call() { KorvanPWMSchedule(&inst); }

  void Disable() {
    inst.Enable = false;
    Call();
  }

  BOOL Output(std::size_t channel) const {
    return reinterpret_cast<const BOOL*>(inst.PulseOutAddress)[channel];
  }
  REAL Duty(std::size_t channel) const {
    return reinterpret_cast<const REAL*>(inst.DutyCycleOutAddress)[channel];
  }

  // Calls the block `calls` times: one letter per call for each channel, read after the call.
  std::vector<std::string> Run(int calls) {
    std::vector<std::string> patterns(demands.size());
    for (int call = 0; call < calls; ++call) {
      Call();
      for (std::size_t channel = 0; channel < demands.size(); ++channel) {
        patterns[channel] += inst.PulseOutAddress != 0 ? Letter(Output(channel)) : '-';
      }
    }
    return patterns;
  }
};

}  // namespace korvan::test
