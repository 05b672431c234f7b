/* Relay tuning of a loop, then the PID with the parameters found: the tuner drives the actuator
 * during the run, the PID block afterwards. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanOscillationTuningInstance tuner;
static KorvanPIDInstance pid;

void tuning_init(REAL setValue) {
  memset(&tuner, 0, sizeof tuner);
  memset(&pid, 0, sizeof pid);
  tuner.SetValue = setValue; /* the process oscillates around it */
  tuner.MinOut = 0.0F;       /* the two relay levels, % of the actuator */
  tuner.MaxOut = 100.0F;
  tuner.Enable = 1;
  tuner.Start = 1; /* the rising edge starts the run; FALSE during the run aborts it */
  pid.MinOut = 0.0F;
  pid.MaxOut = 100.0F;
  pid.SetValue = setValue;
}

/* Once per task cycle; returns the actuator output. */
REAL tuning_cycle(REAL actValue) {
  if (!pid.Enable) {
    tuner.ActValue = actValue;
    KorvanOscillationTuning(&tuner);
    if (tuner.Error) {
      printf("KorvanOscillationTuning: %s\n", KorvanStatusText(tuner.StatusCode));
      return 0.0F;
    }
    if (!tuner.TuningDone) {
      return tuner.Out;
    }
    pid.Gain = tuner.Gain; /* the four results have the names of the PID's parameters */
    pid.IntegrationTime = tuner.IntegrationTime;
    pid.DerivativeTime = tuner.DerivativeTime;
    pid.FilterTime = tuner.FilterTime;
    pid.IntegrationPreset = tuner.Out; /* the loop starts from the tuner's last output */
    pid.PresetIntegration = 1;
    pid.Enable = 1;
  }
  pid.ActValue = actValue;
  KorvanPID(&pid);
  pid.PresetIntegration = 0;
  return pid.Out;
}
