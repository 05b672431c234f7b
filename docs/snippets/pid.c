/* A PID loop in a cyclic task: set point and measurement in, actuator output out, manual mode
 * with a bumpless return to automatic. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanPIDInstance pid;
static BOOL wasManual;
static DINT lastStatus;

void pid_init(void) {
  memset(&pid, 0, sizeof pid); /* every record starts zero-filled */
  pid.Gain = 1.6F;
  pid.IntegrationTime = 4.2F; /* s */
  pid.DerivativeTime = 0.58F; /* s */
  pid.FilterTime = 0.058F;    /* s; below one task cycle the derivative part stays 0 */
  pid.MinOut = 0.0F;          /* % of the actuator */
  pid.MaxOut = 100.0F;
  pid.Enable = 1; /* the first call checks and takes the parameters */
}

/* Once per task cycle. */
REAL pid_cycle(REAL setValue, REAL actValue, BOOL manual, REAL manualOut) {
  pid.SetValue = setValue;
  pid.ActValue = actValue;
  pid.PresetIntegration = 0;
  if (wasManual && !manual) {
    /* The first automatic output is P + I: start I at the last manual output less P. */
    pid.IntegrationPreset = pid.Out - pid.Gain * (setValue - actValue);
    pid.PresetIntegration = 1;
  }
  pid.Manual = manual;
  pid.ManualOut = manualOut;
  wasManual = manual;
  KorvanPID(&pid);
  if (pid.StatusCode != lastStatus) {
    lastStatus = pid.StatusCode;
    printf("KorvanPID: %s\n", KorvanStatusText(pid.StatusCode));
  }
  return pid.Out;
}
