/* Runs tests/iec/binding.st, compiled by iec2c, for 5 s of its 10 ms task, with the same calls in
 * C beside it: the binding's outputs are the entries' bit for bit, the step response reaches
 * 2 (1 - e^-1) at 5 s, a time constant given as TIME runs as the same one in REAL, a lag without
 * a cycle time shows KorvanErrNoCycleTime, the refused time constant comes through as the entry's
 * error code, and the schedule reads the program's tables and gives its pulses and duty cycles
 * back through references to copies the function block owns, 0 past its channels, and the robust
 * setting gets the relay tuner's record through RecordAddress. Then every
 * TIME a program can write, to the nanosecond, comes into the record as the REAL nearest to its
 * seconds: the REAL that strtof reads from the same seconds in decimal. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "POUS.h"
#include "korvan_host.h"

/* The C code that iec2c generates takes these two globals from the program that hosts it, so they
   are defined here. This program never assigns them. */
TIME __CURRENT_TIME;
BOOL __DEBUG;
void config_init__(void);
void config_run__(unsigned long tick);
extern BINDING RES0__MAIN;

static int failures;

static void Expect(int condition, const char* what, unsigned long cycle) {
  if (!condition && ++failures <= 10) {
    printf("binding: cycle %lu: %s\n", cycle, what);
  }
}

#define SAME(a, b) (memcmp(&(a), &(b), sizeof(b)) == 0)

static int SameReal(REAL a, REAL b) { return SAME(a, b); }

/* The schedule's C twin, with the ST program's inputs of this cycle. */
static void Schedule(KorvanPWMScheduleInstance* schedule, REAL* demands, REAL* powers,
                     unsigned long cycle) {
  schedule->Period = 0.1F;
  schedule->NumberOfChannels = cycle > 300 ? 2 : 3;
  schedule->DutyCycleAddress = (ADDRESS)demands;
  schedule->PowerAddress = (ADDRESS)powers;
  schedule->MaxPower = 150.0F;
  schedule->EnablePowerLimitation = 1;
  schedule->Enable = cycle != 300;
  KorvanPWMSchedule(schedule);
}

/* The seconds of a TIME through the binding: the time delay's input copy into its record, with
 * Enable FALSE, so that the entry takes nothing over. */
static REAL ThroughBinding(KORVANTIMEDELAY* delay, long long nanoseconds) {
  delay->DELAYTIME_T.value.tv_sec = (long)(nanoseconds / 1000000000);
  delay->DELAYTIME_T.value.tv_nsec = (long)(nanoseconds % 1000000000);
  KORVANTIMEDELAY_body__(delay);
  return ((const KorvanTimeDelayInstance*)(const void*)delay->RECORD.value.table)->DelayTime;
}

static REAL Nearest(long long nanoseconds) {
  const long long magnitude = nanoseconds < 0 ? -nanoseconds : nanoseconds;
  char text[40];
  snprintf(text, sizeof text, "%s%lld.%09lld", nanoseconds < 0 ? "-" : "", magnitude / 1000000000,
           magnitude % 1000000000);
  return strtof(text, NULL);
}

/* Every millisecond up to 100 s, every nanosecond of the first millisecond, and random
 * nanoseconds of either sign up to 2^53 (104 days). */
static long TimeConversions(void) {
  KORVANTIMEDELAY delay;
  unsigned long long state = 1;
  long count = 0;
  long long ns;
  int i;
  memset(&delay, 0, sizeof delay);
  KORVANTIMEDELAY_init__(&delay, 0);
  for (ns = 0; ns <= 100000000000LL; ns += 1000000, ++count) {
    Expect(SameReal(ThroughBinding(&delay, ns), Nearest(ns)), "a TIME in ms", 0);
  }
  for (ns = 1; ns <= 1000000; ++ns, ++count) {
    Expect(SameReal(ThroughBinding(&delay, ns), Nearest(ns)), "a TIME in ns", 0);
  }
  for (i = 0; i < 200000; ++i, ++count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    ns = (long long)((state >> 11) % (1ULL << 53)) * (i % 2 == 0 ? 1 : -1);
    Expect(SameReal(ThroughBinding(&delay, ns), Nearest(ns)), "a random TIME", 0);
  }
  return count;
}

int main(void) {
  KorvanPT1Instance clockless;
  KorvanPT1Instance lag;
  KorvanPT1Instance refused;
  KorvanTimeDelayInstance delay;
  KorvanPWMScheduleInstance schedule;
  REAL demands[3] = {20.0F, 50.0F, 90.0F};
  REAL powers[3] = {100.0F, 100.0F, 100.0F};
  unsigned long cycle;
  int channel;
  int pulses = 0;
  int limited = 0;
  long times;
  memset(&clockless, 0, sizeof clockless);
  memset(&lag, 0, sizeof lag);
  memset(&refused, 0, sizeof refused);
  memset(&delay, 0, sizeof delay);
  memset(&schedule, 0, sizeof schedule);
  config_init__();
  for (cycle = 1; cycle <= 500 && failures == 0; ++cycle) {
    const BINDING* st = &RES0__MAIN;
    config_run__(cycle);
    KorvanHostSetTaskCycleTime(0);
    clockless.Gain = 1.0F;
    clockless.In = 1.0F;
    clockless.Enable = 1;
    KorvanPT1(&clockless);
    KorvanHostSetTaskCycleTime(10000);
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
    delay.DelayTime = 0.03F;
    delay.In = lag.Out;
    delay.Enable = 1;
    KorvanTimeDelay(&delay);
    Schedule(&schedule, demands, powers, cycle);

    Expect(st->NOCYCLETIME.value && st->CLOCKLESS.STATUSCODE.value == clockless.StatusCode &&
               clockless.StatusCode == KorvanErrNoCycleTime && st->NOCLOCK.CYCLETIME.value == 0,
           "the lag after a clock without an interval does not show ErrNoCycleTime", cycle);
    Expect(st->CLOCK.CYCLETIME.value == 10000 && !st->CLOCK.ERROR.value,
           "the clock does not set T#10ms as 10000 us", cycle);
    Expect(SAME(st->LAG.OUT.value, lag.Out), "Out differs", cycle);
    Expect(SAME(st->TIMEDLAG.OUT.value, lag.Out), "the lag with a TIME differs", cycle);
    Expect(st->LAG.STATUSCODE.value == lag.StatusCode, "StatusCode differs", cycle);
    Expect(st->LAG.ACTIVE.value == lag.Active, "Active differs", cycle);
    Expect(st->REFUSED.STATUSCODE.value == refused.StatusCode && st->REFUSEDASERROR.value &&
               refused.StatusCode == KorvanErrTimeConstant1Invalid,
           "the refused lag does not show ErrTimeConstant1Invalid", cycle);
    Expect(SAME(st->DELAY.OUT.value, delay.Out) && st->DELAY.STATUSCODE.value == delay.StatusCode,
           "the delay of T#30ms differs", cycle);
    {
      const KorvanPWMScheduleInstance* inST =
          (const KorvanPWMScheduleInstance*)(const void*)st->SCHEDULE.RECORD.value.table;
      Expect(inST->DutyCycleAddress == (ADDRESS)&st->DEMANDS.value.table[0] &&
                 inST->PowerAddress == (ADDRESS)&st->POWERS.value.table[0],
             "the schedule does not get the program's tables", cycle);
      Expect((schedule.PulseOutAddress == 0) == (st->SCHEDULE.PULSEOUTADDRESS.value == NULL) &&
                 (schedule.DutyCycleOutAddress == 0) ==
                     (st->SCHEDULE.DUTYCYCLEOUTADDRESS.value == NULL),
             "the schedule's references are not NULL when its tables are", cycle);
    }
    {
      const KorvanRobustTuningInstance* robust =
          (const KorvanRobustTuningInstance*)(const void*)st->ROBUST.RECORD.value.table;
      Expect(robust->OscillationTuning == (ADDRESS)st->RELAY.RECORD.value.table &&
                 st->ROBUST.STATUSCODE.value == KorvanErrRelayResultMissing,
             "the robust setting does not read the relay's record, which holds no run", cycle);
    }
    Expect(st->SCHEDULE.STATUSCODE.value == schedule.StatusCode &&
               SAME(st->SCHEDULE.TOTALPOWER.value, schedule.TotalPower) &&
               SAME(st->SCHEDULE.REQUIREDPOWER.value, schedule.RequiredPower) &&
               st->SCHEDULE.POWERLIMITED.value == schedule.PowerLimited,
           "the schedule's outputs differ", cycle);
    limited += schedule.PowerLimited;
    Expect(st->BEYOND.value == 0, "a copy reads other than 0 past the schedule's channels", cycle);
    if (schedule.PulseOutAddress != 0) {
      for (channel = 0; channel < schedule.Channels.ChannelCount; ++channel) {
        const BOOL pulse = ((const BOOL*)schedule.PulseOutAddress)[channel];
        const REAL duty = ((const REAL*)schedule.DutyCycleOutAddress)[channel];
        Expect(st->PULSE.value.table[channel] == pulse, "a pulse differs", cycle);
        Expect(SAME(st->DUTY.value.table[channel], duty), "a duty cycle differs", cycle);
        pulses += pulse;
      }
    }
  }
  Expect(pulses > 0 && limited > 0, "the schedule did not run, or not limited", cycle);
  schedule.Enable = 0;
  KorvanPWMSchedule(&schedule);
  delay.Enable = 0;
  KorvanTimeDelay(&delay);
  times = TimeConversions();
  {
    const double expected = 2.0 * (1.0 - exp(-1.0));
    const double out = RES0__MAIN.LAG.OUT.value;
    printf(
        "binding: PT1 Out at 5 s %.7f, 2 (1 - e^-1) = %.7f; %d pulse cycles of the schedule; "
        "%ld TIMEs to the nearest REAL\n",
        out, expected, pulses, times);
    Expect(fabs(out - expected) < 1e-3, "the step response misses 2 (1 - e^-1) at 5 s", 500);
  }
  return failures == 0 ? 0 : 1;
}
