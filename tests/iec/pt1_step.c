/* Runs tests/iec/pt1_step.st, compiled by iec2c, for 5 s of its 10 ms task, with the same calls
 * of KorvanPT1 in C beside it: the binding's outputs are the entry's bit for bit, the step
 * response reaches 2 (1 - e^-1) at 5 s, and the refused time constant comes through as the
 * entry's error code. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "POUS.h"
#include "korvan_host.h"

TIME __CURRENT_TIME;
BOOL __DEBUG;
extern unsigned long long common_ticktime__;
void config_init__(void);
void config_run__(unsigned long tick);
extern PT1STEP RES0__MAIN;

static int failures;

static void Expect(int condition, const char* what, unsigned long cycle) {
  if (!condition) {
    printf("pt1_step: cycle %lu: %s\n", cycle, what);
    ++failures;
  }
}

int main(void) {
  KorvanPT1Instance lag;
  KorvanPT1Instance refused;
  unsigned long cycle;
  memset(&lag, 0, sizeof lag);
  memset(&refused, 0, sizeof refused);
  KorvanHostSetTaskCycleTime(10000);
  config_init__();
  for (cycle = 1; cycle <= 500 && failures < 5; ++cycle) {
    config_run__(cycle);
    lag.Gain = 2.0F;
    lag.TimeConstant = 5.0F;
    lag.In = 1.0F;
    lag.Enable = 1;
    KorvanPT1(&lag);
    refused.Gain = 2.0F;
    refused.TimeConstant = -1.0F;
    refused.In = 1.0F;
    refused.Enable = 1;
    KorvanPT1(&refused);
    Expect(memcmp(&RES0__MAIN.LAG.OUT.value, &lag.Out, sizeof lag.Out) == 0, "Out differs", cycle);
    Expect(RES0__MAIN.LAG.STATUSCODE.value == lag.StatusCode, "StatusCode differs", cycle);
    Expect(RES0__MAIN.LAG.ACTIVE.value == lag.Active, "Active differs", cycle);
    Expect(RES0__MAIN.REFUSED.STATUSCODE.value == refused.StatusCode &&
               RES0__MAIN.REFUSEDASERROR.value &&
               refused.StatusCode == KorvanErrTimeConstant1Invalid,
           "the refused lag does not show ErrTimeConstant1Invalid", cycle);
  }
  {
    const double expected = 2.0 * (1.0 - exp(-1.0));
    const double out = RES0__MAIN.LAG.OUT.value;
    printf("pt1_step: Out at 5 s %.7f, 2 (1 - e^-1) = %.7f\n", out, expected);
    Expect(fabs(out - expected) < 1e-3, "the step response misses 2 (1 - e^-1) at 5 s", 500);
  }
  return failures == 0 ? 0 : 1;
}
