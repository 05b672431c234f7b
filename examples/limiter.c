/* Runs a rate limiter in a simulated 100 ms task and prints its output: In steps from 0 to 12,
 * Out follows at 20 units per second up to the band's top, 10. A refused update (a band upside
 * down) is reported while the limiter goes on with the band it has.
 * Links the library and the host platform layer. */
#include <stdio.h>
#include <string.h>

#include "example_status.h"
#include "korvan.h"
#include "korvan_host.h"

int main(void) {
  KorvanLimiterInstance limiter;
  ExampleStatus status = {"Limiter", 0};
  int cycle;
  memset(&limiter, 0, sizeof limiter); /* every record starts zero-filled */
  KorvanHostSetTaskCycleTime(100000);  /* the task runs every 100 ms */

  limiter.MinOut = 0.0F;
  limiter.MaxOut = 10.0F;
  limiter.RiseRateLimit = 20.0F; /* units per second */
  limiter.Enable = 1;

  printf("cycle  time/s     In    Out  Active  StatusCode\n");
  for (cycle = 0; cycle < 10; ++cycle) {
    limiter.In = cycle < 2 ? 0.0F : 12.0F;
    if (cycle == 8) { /* MinOut > MaxOut: refused, the band in use stays */
      limiter.MinOut = 20.0F;
      limiter.Update = 1;
    }
    KorvanLimiter(&limiter); /* once per task cycle */
    if (!ExampleCheck(&status, limiter.StatusCode)) {
      return 1;
    }
    printf("%5d  %6.1f  %5.1f  %5.1f  %6d  0x%08X\n", cycle, 0.1 * cycle, (double)limiter.In,
           (double)limiter.Out, limiter.Active, (unsigned)limiter.StatusCode);
  }
  if (limiter.Out != 10.0F || limiter.StatusCode != KorvanWarnOutputLimits) {
    return 1;
  }
  limiter.Enable = 0;
  KorvanLimiter(&limiter);
  printf("disabled: Out %.1f, Active %d\n", (double)limiter.Out, limiter.Active);
  return 0;
}
