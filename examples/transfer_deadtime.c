/*
 * A transfer function plus dead time: the unit step response of
 *     G(s) = exp(-1.5 s) / (1 + 3 s + 2 s^2) = exp(-1.5 s) / ((1 + s) (1 + 2 s)),
 * built from KorvanTransferFcn (the rational part, given in s and discretised by the block at the
 * task cycle time) and KorvanTimeDelay (the dead time, in whole cycles), in a 50 ms task.
 * The program prints both outputs every 0.5 s beside the exact continuous response, and checks
 * that the delayed output is the undelayed one shifted by the delay's samples, and that both end
 * at the static gain 1.
 * Links the library and the port template of examples/port/ instead of the host layer: the dead
 * time's buffer comes from the template's static pool, and goes back to it on disable.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "example_status.h"
#include "korvan.h"
#include "korvan_port.h"

#define CYCLE_US 50000U
#define CYCLE_S 0.05
#define CYCLES 400 /* 20 s */

static KorvanTransferFcnInstance rational;
static KorvanTimeDelayInstance deadTime;
static REAL undelayed[CYCLES + 1]; /* the outputs, per cycle */
static REAL delayed[CYCLES + 1];

/* The continuous step response of 1 / ((1 + s) (1 + 2 s)) at t seconds. */
static double exact(double t) { return t <= 0.0 ? 0.0 : 1.0 - 2.0 * exp(-t / 2.0) + exp(-t); }

int main(void) {
  ExampleStatus rationalStatus = {"TransferFcn", 0};
  ExampleStatus deadTimeStatus = {"TimeDelay", 0};
  int shift;
  int cycle;
  int ok = 1;
  memset(&rational, 0, sizeof rational);
  memset(&deadTime, 0, sizeof deadTime);
  KorvanPortSetTaskCycleTime(CYCLE_US); /* the port's TaskTiming reports it to the blocks */

  rational.Numerator[0] = 1.0F; /* ascending powers of s: b0 + b1 s + ... */
  rational.Denominator[0] = 1.0F;
  rational.Denominator[1] = 3.0F;
  rational.Denominator[2] = 2.0F;
  rational.SystemType = 0; /* coefficients in s */
  rational.Enable = 1;
  deadTime.DelayTime = 1.5F;
  deadTime.InitialValue = 0.0F; /* the output while the delay line fills */
  deadTime.Enable = 1;

  printf("time/s      In  TransferFcn  exact(t)  TimeDelay  exact(t - 1.5)\n");
  for (cycle = 0; cycle <= CYCLES; ++cycle) {
    const double t = (double)cycle * CYCLE_S;
    rational.In = 1.0F; /* the unit step, from t = 0 */
    KorvanTransferFcn(&rational);
    deadTime.In = rational.Out;
    KorvanTimeDelay(&deadTime);
    if (!ExampleCheck(&rationalStatus, rational.StatusCode) ||
        !ExampleCheck(&deadTimeStatus, deadTime.StatusCode)) {
      return 1;
    }
    undelayed[cycle] = rational.Out;
    delayed[cycle] = deadTime.Out;
    if (cycle % 10 == 0) {
      printf("%6.2f  %6.2f  %11.5f  %8.5f  %9.5f  %14.5f\n", t, (double)rational.In,
             (double)rational.Out, exact(t), (double)deadTime.Out, exact(t - 1.5));
    }
  }

  /* The dead time is a shift by whole cycles: SampleCount of its delay line. */
  shift = (int)deadTime.DelayLine.SampleCount;
  printf("delay: %d samples, %.3f s\n", shift, (double)deadTime.DelayLine.RealisedDelay);
  for (cycle = 0; cycle <= CYCLES; ++cycle) {
    ok = ok && delayed[cycle] == (cycle < shift ? deadTime.InitialValue : undelayed[cycle - shift]);
  }
  ok =
      ok && shift == 30 && fabsf(rational.Out - 1.0F) < 1e-3F && fabsf(deadTime.Out - 1.0F) < 1e-2F;

  rational.Enable = 0;
  deadTime.Enable = 0; /* gives the buffer back to the pool */
  KorvanTransferFcn(&rational);
  KorvanTimeDelay(&deadTime);
  printf("pool bytes in use after disabling: %u\n", (unsigned)KorvanPortBytesInUse());
  if (!ok || KorvanPortBytesInUse() != 0U) {
    printf("the response is not what the model says\n");
    return 1;
  }
  return 0;
}
