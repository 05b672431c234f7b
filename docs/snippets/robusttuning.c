/* The robust setting from the tuners: once the step test and the relay test are done (or the one
 * of them given), the block reads their records and forms the setting, which goes into
 * KorvanPID2DOF. */
#include <stdio.h>

#include "korvan.h"

static KorvanRobustTuningInstance robust;

/* Once per task cycle, beside the tuners' calls; the records are zero-filled before their first. */
void robust_setting_cycle(const KorvanStepTuningInstance* step,
                          const KorvanOscillationTuningInstance* relay,
                          KorvanPID2DOFInstance* pid) {
  robust.StepTuning = (ADDRESS)step;         /* NULL: no step test (an integrating process) */
  robust.OscillationTuning = (ADDRESS)relay; /* NULL: the step test alone */
  robust.MaxOutNoise = 1.0F;                 /* Out's noise at most 1 % of the span */
  /* formed on the rising edge once every test given is done */
  robust.Update = (BOOL)((!step || step->TuningDone) && (!relay || relay->TuningDone));
  robust.Enable = 1;
  KorvanRobustTuning(&robust);
  if (robust.Error) {
    printf("KorvanRobustTuning: %s\n", KorvanStatusText(robust.StatusCode));
  } else if (robust.UpdateDone) {
    pid->Gain = robust.Gain;
    pid->IntegrationTime = robust.IntegrationTime;
    pid->DerivativeTime = robust.DerivativeTime;
    pid->FilterTime = robust.FilterTime;
    pid->ProportionalWeight = robust.ProportionalWeight;
    pid->DerivativeWeight = robust.DerivativeWeight;
    pid->Update = 1; /* a rising edge takes them over; clear it in a later cycle */
    printf("%s; Ms %.2f on the model\n", KorvanStatusText(robust.StatusCode),
           (double)robust.MaxSensitivity);
  }
}
