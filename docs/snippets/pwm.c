/* A heater switched by a solid-state relay: a controller's output in % becomes a pulse train of
 * 2 s period. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanPWMInstance heater;

void heater_init(void) {
  memset(&heater, 0, sizeof heater);
  heater.Period = 2.0F;        /* s, more than one task cycle */
  heater.MinPulseWidth = 0.1F; /* s: no pulse or pause shorter; 0 = one task cycle */
  heater.Mode = 0;             /* pulse at the period start; 1 = centred */
  heater.Enable = 1;
}

/* Once per task cycle: the relay's output. */
BOOL heater_cycle(REAL dutyCycle) {
  heater.DutyCycle = dutyCycle; /* %, read at every period start */
  KorvanPWM(&heater);
  if (heater.Error) {
    printf("KorvanPWM: %s\n", KorvanStatusText(heater.StatusCode));
  }
  return heater.PulseOut;
}
