/* A transport delay of 2.5 s in a process model. The record must be zero-filled before the first
 * call: it holds the address of the buffer the block obtains from the platform. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanTimeDelayInstance delay;

void delay_init(REAL initialValue) {
  memset(&delay, 0, sizeof delay);
  delay.DelayTime = 2.5F;            /* s, rounded to whole task cycles, at most 10000 */
  delay.InitialValue = initialValue; /* Out while the delay line fills */
  delay.Enable = 1; /* both are taken on this edge only: change them by disabling first */
}

/* Once per task cycle. */
REAL delay_cycle(REAL in) {
  delay.In = in;
  KorvanTimeDelay(&delay);
  if (delay.Error) {
    printf("KorvanTimeDelay: %s\n", KorvanStatusText(delay.StatusCode));
  }
  return delay.Out;
}

/* Gives the buffer back to the platform. */
void delay_stop(void) {
  delay.Enable = 0;
  KorvanTimeDelay(&delay);
}
