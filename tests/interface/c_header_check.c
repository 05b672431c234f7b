/* Compiled as C: the public header must serve C programs as it is. */
#include <string.h>

#include "korvan.h"

int KorvanCheckFromC(void);

/* Runs a limiter for three cycles through the C view of the record; returns Out x 10. */
int KorvanCheckFromC(void) {
  KorvanLimiterInstance limiter;
  KorvanPWMScheduleInstance schedule;
  memset(&limiter, 0, sizeof limiter);
  memset(&schedule, 0, sizeof schedule);
  schedule.NumberOfChannels = 3;
  limiter.MaxOut = 1.0F;
  limiter.Enable = 1;
  for (int i = 0; i < 3; ++i) {
    limiter.In = 2.0F;
    KorvanLimiter(&limiter);
  }
  return limiter.Active && schedule.PulseOutAddress == 0 ? (int)(limiter.Out * 10.0F) : -1;
}
