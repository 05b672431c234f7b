/* A totaliser: a flow in litres per second integrated to litres, held while the meter is
 * serviced and set back to 0 on request. */
#include <string.h>

#include "korvan.h"

static KorvanIntegratorInstance total;

void total_init(void) {
  memset(&total, 0, sizeof total);
  total.Gain = 1.0F; /* Out per unit of In and second: litres per (litre/s x s) */
  total.OutPreset = 0.0F;
  total.Enable = 1;
}

/* Once per task cycle. */
REAL total_cycle(REAL flow, BOOL service, BOOL reset) {
  total.In = flow;
  total.Hold = service;    /* while TRUE, Out and the integral stay as they are */
  total.PresetOut = reset; /* a rising edge sets the integral to OutPreset */
  KorvanIntegrator(&total);
  return total.Out;
}
