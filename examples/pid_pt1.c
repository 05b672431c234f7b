/*
 * A PID loop on a first-order process: KorvanPID controls a KorvanPT1 (gain 2, time constant
 * 5 s), both in one 10 ms task. The set point steps from 0 to 40 at 1 s; the program prints the
 * loop every 2 s, checks that it settles within 2 % of the step, then shows how a refused
 * parameter update is reported while the loop runs on with the set it has.
 * Links the library and the host platform layer.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "example_status.h"
#include "korvan.h"
#include "korvan_host.h"

#define CYCLE_US 10000U /* task cycle time: 10 ms */
#define CYCLE_S 0.01F
#define SET_POINT 40.0F

static KorvanPIDInstance pid; /* one record per use of a block, zero-filled */
static KorvanPT1Instance plant;
static ExampleStatus pidStatus = {"PID", 0};
static ExampleStatus plantStatus = {"PT1", 0};

/* One task cycle: measure, control, drive the process. Returns 0 when a block stopped. */
static int task_cycle(REAL setValue) {
  pid.SetValue = setValue;
  pid.ActValue = plant.Out;
  KorvanPID(&pid);
  plant.In = pid.Out;
  KorvanPT1(&plant);
  return ExampleCheck(&pidStatus, pid.StatusCode) && ExampleCheck(&plantStatus, plant.StatusCode);
}

int main(void) {
  int cycle;
  int settled = 1;
  memset(&pid, 0, sizeof pid);
  memset(&plant, 0, sizeof plant);
  KorvanHostSetTaskCycleTime(CYCLE_US); /* what TaskTiming tells the blocks of this thread */

  plant.Gain = 2.0F; /* the simulated process: 2 / (1 + 5 s) */
  plant.TimeConstant = 5.0F;
  plant.Enable = 1;

  pid.Gain = 1.5F; /* a PI controller: 1.5 (1 + 1 / (4 s)) */
  pid.IntegrationTime = 4.0F;
  pid.MinOut = 0.0F; /* the actuator's range */
  pid.MaxOut = 100.0F;
  pid.Enable = 1; /* the first enabled call takes the parameters */

  printf("time/s  SetValue  ActValue     Out\n");
  for (cycle = 0; cycle <= 4000; ++cycle) { /* 40 s */
    const REAL setValue = cycle < 100 ? 0.0F : SET_POINT;
    if (!task_cycle(setValue)) {
      return 1;
    }
    if (cycle % 200 == 0) {
      printf("%6.1f  %8.2f  %8.3f  %6.2f\n", (double)((REAL)cycle * CYCLE_S), (double)setValue,
             (double)pid.ActValue, (double)pid.Out);
    }
    if (cycle >= 3000 && fabsf(pid.ActValue - SET_POINT) > 0.02F * SET_POINT) {
      settled = 0; /* outside the band during the last 10 s */
    }
  }
  if (!pid.Active || !settled) {
    printf("the loop did not settle\n");
    return 1;
  }
  printf("settled within 2 %% of the set point\n");

  /* A refused update: with a valid set running, the block keeps it and reports a warning. */
  pid.Gain = -1.0F;
  pid.Update = 1;
  if (!task_cycle(SET_POINT) || pid.StatusCode != KorvanWarnPidGainNegative || !pid.Active) {
    return 1;
  }
  pid.Update = 0;

  pid.Enable = 0; /* disabling resets a block: outputs 0, Active FALSE */
  plant.Enable = 0;
  KorvanPID(&pid);
  KorvanPT1(&plant);
  printf("disabled: Out %.1f, Active %d\n", (double)pid.Out, pid.Active);
  return 0;
}
