/*
 * The PWM schedule driving four outputs: heaters of 1000 W each on one supply of 1500 W, with
 * demands of 80, 60, 40 and 25 %, a period of 1 s and a 10 ms task. The demands need 2050 W on
 * average, so the power limitation scales them down to 1500 W; the schedule spreads the pulses
 * over the period so that they do not all start together.
 *
 * In every cycle the program copies the block's outputs to the (simulated) digital outputs, as a
 * task writes its output image. It prints one period of each output, one letter per cycle
 * (H on, L off), and checks that each output's on-time is the duty cycle in force and that the
 * average power stays within the limit.
 * Links the library and the port template of examples/port/: the schedule's four channel tables
 * come from the template's static pool, and go back to it on disable.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "example_status.h"
#include "korvan.h"
#include "korvan_port.h"

#define CHANNELS 4
#define CYCLE_US 10000U
#define CYCLES_PER_PERIOD 100 /* 1 s / 10 ms */
#define MAX_POWER 1500.0F

static KorvanPWMScheduleInstance schedule;
static REAL demands[CHANNELS] = {80.0F, 60.0F, 40.0F, 25.0F}; /* % per channel */
static REAL powers[CHANNELS] = {1000.0F, 1000.0F, 1000.0F, 1000.0F};
static BOOL digitalOut[CHANNELS]; /* the output image the task writes to the hardware */

int main(void) {
  ExampleStatus status = {"PWMSchedule", 0};
  char pattern[CHANNELS][CYCLES_PER_PERIOD + 1];
  int onCycles[CHANNELS] = {0};
  double energy = 0.0; /* W x cycles over the recorded period */
  int cycle;
  int channel;
  int ok = 1;
  memset(&schedule, 0, sizeof schedule);
  memset(pattern, 0, sizeof pattern);
  KorvanPortSetTaskCycleTime(CYCLE_US);

  schedule.Period = 1.0F;
  schedule.NumberOfChannels = CHANNELS;
  schedule.DutyCycleAddress = (ADDRESS)demands; /* the arrays are exchanged by address */
  schedule.PowerAddress = (ADDRESS)powers;
  schedule.MaxPower = MAX_POWER;
  schedule.EnablePowerLimitation = 1;
  schedule.Enable = 1; /* takes the parameters and the channel tables from the pool */

  /* Two periods to start, then one recorded. */
  for (cycle = 0; cycle < 3 * CYCLES_PER_PERIOD; ++cycle) {
    const BOOL* pulseOut;
    KorvanPWMSchedule(&schedule);
    if (!ExampleCheck(&status, schedule.StatusCode)) {
      return 1;
    }
    pulseOut = (const BOOL*)schedule.PulseOutAddress;
    for (channel = 0; channel < CHANNELS; ++channel) {
      digitalOut[channel] = pulseOut[channel];
      if (cycle >= 2 * CYCLES_PER_PERIOD) {
        pattern[channel][cycle % CYCLES_PER_PERIOD] = digitalOut[channel] ? 'H' : 'L';
        onCycles[channel] += digitalOut[channel] ? 1 : 0;
        energy += digitalOut[channel] ? (double)powers[channel] : 0.0;
      }
    }
  }

  printf("RequiredPower %.0f W, TotalPower %.0f W, PowerLimited %d\n",
         (double)schedule.RequiredPower, (double)schedule.TotalPower, schedule.PowerLimited);
  for (channel = 0; channel < CHANNELS; ++channel) {
    const REAL inForce = ((const REAL*)schedule.DutyCycleOutAddress)[channel];
    printf("channel %d  demand %5.1f %%  in force %5.1f %%  %s\n", channel,
           (double)demands[channel], (double)inForce, pattern[channel]);
    /* The schedule rounds each pulse to whole cycles. */
    if (fabs((double)onCycles[channel] - (double)inForce * CYCLES_PER_PERIOD / 100.0) > 1.0) {
      ok = 0;
    }
  }
  printf("average power %.0f W\n", energy / CYCLES_PER_PERIOD);
  ok = ok && schedule.PowerLimited;
  if (energy / CYCLES_PER_PERIOD > (double)MAX_POWER + 1000.0 * CHANNELS / CYCLES_PER_PERIOD) {
    ok = 0;
  }

  schedule.Enable = 0; /* releases the tables */
  KorvanPWMSchedule(&schedule);
  if (!ok || KorvanPortBytesInUse() != 0U) {
    printf("the outputs are not what the schedule promised\n");
    return 1;
  }
  return 0;
}
