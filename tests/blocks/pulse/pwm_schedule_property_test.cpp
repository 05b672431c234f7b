// Properties of the PWM schedule over random demands, powers and timing, and its behaviour for
// input values of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "korvan.h"
#include "tests/support/pwm_schedule.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::Below;
using korvan::test::CycleTime;
using korvan::test::Schedule;

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();

// The calls in which the block sees an on-interval [from, to) of a period: the timer runs
// through the values `times`, and an edge between two calls acts at the next one.
int CallsWithin(const std::vector<REAL>& times, REAL from, REAL to) {
  int calls = 0;
  for (REAL t : times) {
    calls += (t >= from && t < to) ? 1 : 0;
  }
  return calls;
}

struct Period {
  std::vector<ChannelPulse> rows;  // the layout made at the period start
  std::vector<REAL> duties;
  std::vector<int> onCalls;
  std::vector<REAL> times;  // the timer in each call of the period
};

// With the limitation on, every period start keeps the total power within MaxPower, gives every
// channel a duty cycle of 0, 100 or one within its minimum pulse and pause, and lays the pulse
// out so that the channel is on for its duty cycle, every edge at the next whole cycle.
TEST(PWMScheduleProperty, PowerDutyCyclesAndOnTimes) {
  std::mt19937 random(7031U);
  std::uniform_real_distribution<float> unit(0.0F, 1.0F);
  const UDINT cycles[] = {1000, 5000, 10000, 20000};
  int periodsChecked = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const UDINT cycleMicroseconds = cycles[Below(random, std::size(cycles))];
    CycleTime cycle(cycleMicroseconds);
    const REAL cycleSeconds = static_cast<REAL>(cycleMicroseconds) / 1000000.0F;
    const std::size_t channels = trial == 0 ? 500 : 1 + Below(random, 40);
    Schedule s(std::vector<REAL>(channels, 0.0F), std::vector<REAL>(channels, 1.0F));
    // Periods of 2 to 30 cycles, not always whole; minimum pulse and pause that fit together.
    s.inst.Period = cycleSeconds * (2.0F + 28.0F * unit(random));
    const REAL room = s.inst.Period - 2.0F * cycleSeconds;
    s.inst.MinPulseWidth = Below(random, 3) == 0 ? 0.0F : cycleSeconds + 0.5F * room * unit(random);
    s.inst.MinPauseWidth = Below(random, 3) == 0 ? 0.0F : cycleSeconds + 0.5F * room * unit(random);
    s.inst.Mode = static_cast<DINT>(Below(random, 2));
    REAL powerSum = 0.0F;
    for (REAL& power : s.powers) {
      power = 0.1F + 1000.0F * unit(random);
      powerSum += power;
    }
    s.inst.MaxPower = powerSum * (0.05F + unit(random));
    s.inst.EnablePowerLimitation = true;

    Period current;
    for (int call = 0; call < 400; ++call) {
      if (Below(random, 8) ==
          0) {  // demands change at any time; the block reads them at period start
        for (REAL& demand : s.demands) {
          const unsigned kind = Below(random, 20);
          demand = kind == 0   ? kNaN
                   : kind == 1 ? kInf
                   : kind == 2 ? -kInf
                               : -20.0F + 140.0F * unit(random);
        }
      }
      const REAL time = s.inst.PeriodTimer;
      s.Call();
      ASSERT_TRUE(s.inst.Active);
      const bool periodStart = s.inst.PeriodTimer == s.inst.CycleTime * 10000.0F;
      if (periodStart) {
        if (!current.rows.empty()) {
          for (std::size_t i = 0; i < channels; ++i) {
            const ChannelPulse& row = current.rows[i];
            const REAL period = s.inst.PeriodTicks;
            const int expected = CallsWithin(current.times, row.StartPauseTicks,
                                             row.PulseTicks + row.StartPauseTicks) +
                                 (row.EndPulseTicks > 0.0F
                                      ? CallsWithin(current.times, period - row.EndPulseTicks, kInf)
                                      : 0);
            const REAL d = current.duties[i];
            if (d <= 0.0F) {
              EXPECT_EQ(current.onCalls[i], 0);
            } else if (d >= 100.0F) {
              EXPECT_EQ(current.onCalls[i], static_cast<int>(current.times.size()));
            } else {
              EXPECT_EQ(current.onCalls[i], expected) << "trial " << trial << " channel " << i;
              EXPECT_NEAR(row.PulseTicks + row.EndPulseTicks, period * d / 100.0F, 1e-4F * period);
            }
          }
          ++periodsChecked;
        }
        const auto* rows = reinterpret_cast<const ChannelPulse*>(s.inst.Channels.PulseTable);
        current.rows.assign(rows, rows + channels);
        current.duties.assign(channels, 0.0F);
        current.onCalls.assign(channels, 0);
        current.times.clear();

        ASSERT_TRUE(s.inst.PowerLimitationActive);
        EXPECT_LE(s.inst.TotalPower, s.inst.MaxPower);
        const REAL lowest = s.inst.MinPulseTicks * 100.0F / s.inst.PeriodTicks;
        const REAL highest = 100.0F - s.inst.MinPauseTicks * 100.0F / s.inst.PeriodTicks;
        double power = 0.0;
        for (std::size_t i = 0; i < channels; ++i) {
          const REAL d = s.Duty(i);
          current.duties[i] = d;
          power += static_cast<double>(d) * s.powers[i] / 100.0;
          if (d != 0.0F && d != 100.0F) {
            EXPECT_GE(d, lowest * (1.0F - 1e-6F)) << "trial " << trial << " channel " << i;
            EXPECT_LE(d, highest * (1.0F + 1e-6F)) << "trial " << trial << " channel " << i;
          }
        }
        EXPECT_LE(power, s.inst.MaxPower * (1.0 + 1e-5)) << "trial " << trial;
      }
      current.times.push_back(periodStart ? 0.0F : time);
      for (std::size_t i = 0; i < channels; ++i) {
        current.onCalls[i] += s.Output(i) ? 1 : 0;
      }
    }
  }
  EXPECT_GT(periodsChecked, 1000);
}

// Whatever the inputs, the block does nothing undefined (the sanitizer build checks that), a
// channel demanding 0 % or less, or no number at all, is never switched on, and what the block
// publishes is a number.
TEST(PWMScheduleProperty, AnyInputValuesStayDefined) {
  CycleTime cycle(10000);
  const REAL values[] = {kNaN, kInf, -kInf, 3.4e38F, -3.4e38F, 1e-40F, 0.0F, -1.0F, 0.05F, 50.0F};
  std::mt19937 random(99U);
  for (int trial = 0; trial < 400; ++trial) {
    auto pick = [&] { return values[Below(random, std::size(values))]; };
    Schedule s({pick(), pick(), 0.0F, kNaN, -kInf, pick()},
               {pick(), pick(), pick(), pick(), 1.0F, pick()});
    s.inst.Period = Below(random, 2) == 0 ? 0.1F : pick();
    s.inst.MinPulseWidth = Below(random, 2) == 0 ? 0.0F : pick();
    s.inst.MinPauseWidth = Below(random, 2) == 0 ? 0.0F : pick();
    s.inst.Mode = static_cast<DINT>(Below(random, 3)) - 1;
    s.inst.MaxPower = pick();
    for (int call = 0; call < 25; ++call) {
      s.inst.EnablePowerLimitation = call % 7 != 0;
      s.inst.Update = call % 11 == 5;
      if (call % 5 == 0) {
        s.inst.Period = Below(random, 2) == 0 ? 0.1F : pick();
        s.inst.MinPulseWidth = Below(random, 2) == 0 ? 0.0F : pick();
        s.inst.MinPauseWidth = Below(random, 2) == 0 ? 0.0F : pick();
        s.inst.MaxPower = pick();
        s.demands[0] = pick();
        s.powers[1] = pick();
      }
      s.Call();
      if (s.inst.PulseOutAddress == 0) {
        continue;
      }
      for (std::size_t i = 0; i < s.demands.size(); ++i) {
        ASSERT_LE(s.Output(i), 1);
        const REAL d = s.Duty(i);
        ASSERT_TRUE(d >= 0.0F && d <= 100.0F) << "trial " << trial << " channel " << i;
      }
      ASSERT_FALSE(s.Output(2));
      ASSERT_FALSE(s.Output(3));
      ASSERT_FALSE(s.Output(4));
      ASSERT_FALSE(std::isnan(s.inst.TotalPower));
      ASSERT_FALSE(std::isnan(s.inst.RequiredPower));
    }
  }
}

}  // namespace
