/* The rate of change of a measured level, smoothed by a first-order lag. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanDT1Instance rate;

void rate_init(void) {
  memset(&rate, 0, sizeof rate);
  rate.Gain = 60.0F;        /* Out in units per minute: K = 60 s per minute */
  rate.TimeConstant = 0.5F; /* s; 0 gives a plain difference quotient */
  rate.Enable = 1;
}

/* Once per task cycle. */
REAL rate_cycle(REAL level) {
  rate.In = level;
  KorvanDT1(&rate);
  if (rate.Error) {
    printf("KorvanDT1: %s\n", KorvanStatusText(rate.StatusCode));
  }
  return rate.Out;
}
