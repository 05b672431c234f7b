/* A lead-lag compensator (1 + 2 s) / (1 + 0.5 s) in s, discretised by the block at the task's
 * cycle time. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

static KorvanTransferFcnInstance lead;

void lead_init(void) {
  memset(&lead, 0, sizeof lead);
  lead.Numerator[0] = 1.0F; /* b0 + b1 s: ascending powers */
  lead.Numerator[1] = 2.0F;
  lead.Denominator[0] = 1.0F; /* a0 + a1 s */
  lead.Denominator[1] = 0.5F;
  lead.SystemType = 0; /* coefficients in s; 1 = in z, with the task cycle as sample time */
  lead.Enable = 1;
}

/* Once per task cycle. */
REAL lead_cycle(REAL in) {
  lead.In = in;
  KorvanTransferFcn(&lead);
  if (lead.StatusCode != KorvanStatusNone) {
    printf("KorvanTransferFcn: %s\n", KorvanStatusText(lead.StatusCode));
  }
  return lead.Out;
}
