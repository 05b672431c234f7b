/* Runs a rate limiter in a simulated 100 ms task and prints its output: In steps from 0 to 10,
 * Out follows at 20 units per second. */
#include <stdio.h>
#include <string.h>

#include "korvan.h"

/* From the host platform layer: the cycle time TaskTiming reports to this thread. */
void KorvanHostSetTaskCycleTime(UDINT microseconds);

int main(void) {
  KorvanLimiterInstance limiter;
  memset(&limiter, 0, sizeof limiter); /* every record starts zero-filled */
  KorvanHostSetTaskCycleTime(100000);  /* the task runs every 100 ms */

  limiter.MinOut = 0.0F;
  limiter.MaxOut = 10.0F;
  limiter.RiseRateLimit = 20.0F; /* units per second */
  limiter.Enable = 1;

  printf("cycle  time/s     In    Out  Active  StatusCode\n");
  for (int cycle = 0; cycle < 10; ++cycle) {
    limiter.In = cycle < 2 ? 0.0F : 12.0F;
    KorvanLimiter(&limiter); /* once per task cycle */
    printf("%5d  %6.1f  %5.1f  %5.1f  %6d  0x%08X\n", cycle, 0.1 * cycle, (double)limiter.In,
           (double)limiter.Out, limiter.Active, (unsigned)limiter.StatusCode);
  }
  limiter.Enable = 0;
  KorvanLimiter(&limiter);
  printf("disabled: Out %.1f, Active %d\n", (double)limiter.Out, limiter.Active);
  return 0;
}
