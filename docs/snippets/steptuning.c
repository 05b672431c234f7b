/* Step tuning of a self-regulating process from rest: a window of rest, then a step of the
 * actuator; the results go into a PID block. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanStepTuningInstance tuner;

void step_tuning_init(void) {
  memset(&tuner, 0, sizeof tuner);
  tuner.SettlingTime = 5.0F;  /* s of rest before the step */
  tuner.MaxStepTime = 300.0F; /* s; 0 = no limit */
  tuner.MinActValue = 0.0F;   /* the process must stay within this band, */
  tuner.MaxActValue = 80.0F;  /* or the run is abandoned */
  tuner.StepHeight = 20.0F;   /* actuator output during the step */
  tuner.Enable = 1;
  tuner.Start = 1;
}

/* Once per task cycle while the run goes on; returns the actuator output. */
REAL step_tuning_cycle(REAL actValue, KorvanPIDInstance* pid) {
  tuner.ActValue = actValue;
  KorvanStepTuning(&tuner);
  if (tuner.Error) {
    printf("KorvanStepTuning: %s\n", KorvanStatusText(tuner.StatusCode));
  } else if (tuner.TuningDone) {
    pid->Gain = tuner.Gain;
    pid->IntegrationTime = tuner.IntegrationTime;
    pid->DerivativeTime = tuner.DerivativeTime;
    pid->FilterTime = tuner.FilterTime;
    pid->Update = 1; /* a rising edge takes them over; clear it in a later cycle */
    printf("quality %.0f %%\n", (double)tuner.Quality);
  }
  return tuner.Out;
}
