/*
 * Relay tuning, then PID control with the parameters found. The process is a second-order lag
 * with dead time (KorvanPT2: gain 2, time constants 5 s and 1 s; KorvanTimeDelay: 0.5 s), in the
 * same 10 ms task as the controller.
 *
 * While KorvanOscillationTuning runs, KorvanPID is in manual mode and passes the tuner's output
 * on to the process. When TuningDone rises, the program copies Gain, IntegrationTime,
 * DerivativeTime and FilterTime into the PID block, takes them over with an Update edge, returns
 * to automatic without a bump (the integral part starts from the manual output), steps the set
 * point from 50 to 70, and checks that the loop settles within 2 % of the step.
 * Links the library and the host platform layer.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "example_status.h"
#include "korvan.h"
#include "korvan_host.h"

#define CYCLE_US 10000U
#define CYCLE_S 0.01F

static KorvanOscillationTuningInstance tuner;
static KorvanPIDInstance pid;
static KorvanPT2Instance lag;
static KorvanTimeDelayInstance deadTime;
static ExampleStatus tunerStatus = {"OscillationTuning", 0};
static ExampleStatus pidStatus = {"PID", 0};
static ExampleStatus lagStatus = {"PT2", 0};
static ExampleStatus deadTimeStatus = {"TimeDelay", 0};
static REAL seconds = 0.0F; /* process time */

/* The process: the lag, then the dead time. Returns its output. */
static REAL process(REAL in) {
  lag.In = in;
  KorvanPT2(&lag);
  deadTime.In = lag.Out;
  KorvanTimeDelay(&deadTime);
  return deadTime.Out;
}

/* One task cycle. With the tuner running the PID block is in manual mode and follows the tuner's
 * output. Returns 0 when a block stopped with an error. */
static int task_cycle(REAL setValue, REAL* measured) {
  if (tuner.Enable) {
    tuner.ActValue = *measured;
    KorvanOscillationTuning(&tuner);
    pid.ManualOut = tuner.Out;
  }
  pid.SetValue = setValue;
  pid.ActValue = *measured;
  KorvanPID(&pid);
  *measured = process(pid.Out);
  seconds += CYCLE_S;
  return ExampleCheck(&tunerStatus, tuner.StatusCode) && ExampleCheck(&pidStatus, pid.StatusCode) &&
         ExampleCheck(&lagStatus, lag.StatusCode) &&
         ExampleCheck(&deadTimeStatus, deadTime.StatusCode);
}

int main(void) {
  REAL measured = 0.0F;
  REAL peak = 0.0F;
  int cycle;
  int settled = 1;
  memset(&tuner, 0, sizeof tuner);
  memset(&pid, 0, sizeof pid);
  memset(&lag, 0, sizeof lag);
  memset(&deadTime, 0, sizeof deadTime);
  KorvanHostSetTaskCycleTime(CYCLE_US);

  lag.Gain = 2.0F;
  lag.TimeConstant1 = 5.0F;
  lag.TimeConstant2 = 1.0F;
  lag.Enable = 1;
  deadTime.DelayTime = 0.5F;
  deadTime.Enable = 1;

  tuner.SetValue = 50.0F; /* the relay switches around this value */
  tuner.MinOut = 0.0F;    /* the relay's levels: the actuator's range */
  tuner.MaxOut = 100.0F;
  tuner.Enable = 1;
  tuner.Start = 1; /* the rising edge starts a run */

  pid.Gain = 0.1F; /* a cautious set to enable with; the tuner's replaces it */
  pid.MinOut = 0.0F;
  pid.MaxOut = 100.0F;
  pid.Manual = 1;
  pid.Enable = 1;

  for (cycle = 0; !tuner.TuningDone; ++cycle) {
    if (cycle == 60000 || !task_cycle(50.0F, &measured)) { /* at most 10 min */
      printf("tuning found no parameters\n");
      return 1;
    }
  }
  printf(
      "tuned in %.1f s: Gain %.3f, IntegrationTime %.3f s, DerivativeTime %.3f s, "
      "FilterTime %.4f s, quality %.1f %%\n",
      (double)seconds, (double)tuner.Gain, (double)tuner.IntegrationTime,
      (double)tuner.DerivativeTime, (double)tuner.FilterTime, (double)tuner.Quality);

  /* The tuner never calls the PID block: copy its results and give the PID an Update edge. */
  pid.Gain = tuner.Gain;
  pid.IntegrationTime = tuner.IntegrationTime;
  pid.DerivativeTime = tuner.DerivativeTime;
  pid.FilterTime = tuner.FilterTime;
  pid.Update = 1;
  tuner.Start = 0; /* TuningDone falls with Start; the tuner is no longer needed */
  tuner.Enable = 0;
  KorvanOscillationTuning(&tuner);
  /* Back to automatic without a bump: the integral part takes the output the process has. */
  pid.IntegrationPreset = pid.Out;
  pid.PresetIntegration = 1;
  pid.Manual = 0;
  if (!task_cycle(50.0F, &measured) || !pid.UpdateDone) {
    printf("the PID block did not take the tuned parameters\n");
    return 1;
  }
  pid.Update = 0;
  pid.PresetIntegration = 0;

  printf("time/s  SetValue  ActValue     Out\n");
  for (cycle = 0; cycle <= 6000; ++cycle) { /* 10 s at 50, then 50 s at 70 */
    const REAL setValue = cycle < 1000 ? 50.0F : 70.0F;
    if (!task_cycle(setValue, &measured)) {
      return 1;
    }
    if (cycle % 500 == 0) {
      printf("%6.1f  %8.2f  %8.3f  %6.2f\n", (double)seconds, (double)setValue, (double)measured,
             (double)pid.Out);
    }
    peak = cycle >= 1000 && measured > peak ? measured : peak;
    if (cycle >= 4000 && fabsf(measured - 70.0F) > 0.02F * 20.0F) {
      settled = 0; /* outside the band during the last 20 s */
    }
  }
  printf("overshoot %.2f %% of the step\n", (double)((peak - 70.0F) / 20.0F * 100.0F));
  if (!settled) {
    printf("the loop did not settle\n");
    return 1;
  }
  printf("settled within 2 %% of the step\n");
  pid.Enable = 0;
  lag.Enable = 0;
  deadTime.Enable = 0; /* gives its buffer back to the memory service */
  KorvanPID(&pid);
  (void)process(0.0F);
  return 0;
}
