/* A set-point ramp: the operator's set point reaches the controller within a band and at a
 * limited rate. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanLimiterInstance ramp;

void ramp_init(REAL startValue) {
  memset(&ramp, 0, sizeof ramp);
  ramp.MinOut = 20.0F; /* the band; MinOut = MaxOut = 0 switches it off */
  ramp.MaxOut = 180.0F;
  ramp.RiseRateLimit = 2.0F; /* units per s; 0 = no limit */
  ramp.FallRateLimit = 5.0F;
  ramp.OutPreset = startValue; /* the ramp starts here, not at 0 */
  ramp.PresetOut = 1;
  ramp.Enable = 1;
}

/* Once per task cycle. */
REAL ramp_cycle(REAL operatorSetValue) {
  ramp.In = operatorSetValue;
  KorvanLimiter(&ramp);
  ramp.PresetOut = 0;
  if (ramp.Error) {
    printf("KorvanLimiter: %s\n", KorvanStatusText(ramp.StatusCode));
  }
  return ramp.Out;
}
