/* A PID loop with a set-point weight and feed-forward of a measured disturbance; the gain follows
 * the operating point, and each change is taken over without a jump of the output. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanPID2DOFInstance pid;
static DINT lastStatus;

void pid2dof_init(void) {
  memset(&pid, 0, sizeof pid); /* zero-filled: both weights 0, no dead band, no feed-forward */
  pid.Gain = 1.6F;
  pid.IntegrationTime = 4.2F;    /* s */
  pid.DerivativeTime = 0.58F;    /* s */
  pid.FilterTime = 0.058F;       /* s */
  pid.ProportionalWeight = 0.5F; /* b: half the set-point step acts at once */
  pid.ErrorDeadBand = 0.05F;     /* the integral rests while |SetValue - ActValue| < 0.05 */
  pid.MinOut = 0.0F;             /* % of the actuator */
  pid.MaxOut = 100.0F;
  pid.Enable = 1; /* the first call checks and takes the parameters */
}

/* Once per task cycle; disturbance is a measured load, in % of the actuator. */
REAL pid2dof_cycle(REAL setValue, REAL actValue, REAL disturbance) {
  const REAL gain = setValue > 60.0F ? 2.0F : 1.6F; /* a gain schedule over the set point */
  pid.SetValue = setValue;
  pid.ActValue = actValue;
  pid.FeedForward = -disturbance; /* within the band: the integral stops at a limit all the same */
  pid.Update = gain != pid.Gain;  /* a rising edge takes the new gain, bumplessly */
  pid.Gain = gain;
  KorvanPID2DOF(&pid);
  if (pid.StatusCode != lastStatus) {
    lastStatus = pid.StatusCode;
    printf("KorvanPID2DOF: %s\n", KorvanStatusText(pid.StatusCode));
  }
  return pid.Out;
}
