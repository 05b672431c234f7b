/* A dosing pump that takes one stroke per pulse: the demand in % sets the stroke rate. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanPFMInstance pump;

void pump_init(void) {
  memset(&pump, 0, sizeof pump);
  pump.PulseWidth = 0.2F;    /* s the pump's input stays on for one stroke */
  pump.MinPauseWidth = 0.3F; /* s between strokes: at most 2 strokes per s */
  pump.Enable = 1;
}

/* Once per task cycle: the pump's input. */
BOOL pump_cycle(REAL demand) {
  pump.In = demand; /* % of the highest stroke rate */
  KorvanPFM(&pump);
  if (pump.Error) {
    printf("KorvanPFM: %s\n", KorvanStatusText(pump.StatusCode));
  }
  return pump.PulseOut;
}
