/* A second-order lag as the model of a process, for testing a controller without the plant. */
#include <string.h>

#include "korvan.h"

static KorvanPT2Instance process;

void process_init(void) {
  memset(&process, 0, sizeof process);
  process.Gain = 2.0F;          /* units of the process value per % of the actuator */
  process.TimeConstant1 = 5.0F; /* s */
  process.TimeConstant2 = 1.0F; /* s */
  process.Enable = 1;
}

/* Once per task cycle: the actuator output in, the simulated process value out. */
REAL process_cycle(REAL actuator) {
  process.In = actuator;
  KorvanPT2(&process);
  return process.Out;
}

/* New time constants while the model runs: the filter goes on from its state. */
void process_retune(REAL lag1, REAL lag2) {
  process.TimeConstant1 = lag1;
  process.TimeConstant2 = lag2;
  process.Update = 1; /* taken on the rising edge; UpdateDone acknowledges it */
  KorvanPT2(&process);
  process.Update = 0;
}
