/* The rate of change of a noisy signal through two lags, which damp the noise more than one. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanDT2Instance rate;

void rate2_init(void) {
  memset(&rate, 0, sizeof rate);
  rate.Gain = 1.0F;          /* Out in units of In per s */
  rate.TimeConstant1 = 0.2F; /* s, each 0 or at least one task cycle */
  rate.TimeConstant2 = 0.2F;
  rate.Enable = 1;
}

/* Once per task cycle. */
REAL rate2_cycle(REAL signal) {
  rate.In = signal;
  KorvanDT2(&rate);
  if (rate.Error) {
    printf("KorvanDT2: %s\n", KorvanStatusText(rate.StatusCode));
  }
  return rate.Out;
}
