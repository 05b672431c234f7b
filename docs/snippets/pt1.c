/* A first-order lag as a measurement filter. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanPT1Instance filter;

void filter_init(void) {
  memset(&filter, 0, sizeof filter);
  filter.Gain = 1.0F;
  filter.TimeConstant = 2.0F; /* s; 0 makes a pure gain, else at least one task cycle */
  filter.Enable = 1;
}

/* Once per task cycle. */
REAL filter_cycle(REAL measured, BOOL restart) {
  filter.In = measured;
  filter.OutPreset = measured; /* on a rising edge of PresetOut the filter starts at rest here */
  filter.PresetOut = restart;
  KorvanPT1(&filter);
  if (filter.Error) {
    printf("KorvanPT1: %s\n", KorvanStatusText(filter.StatusCode));
  }
  return filter.Out;
}
