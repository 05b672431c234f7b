/* Runs tests/iec/binding.st, compiled by iec2c, for 5 s of its 10 ms task, with the same calls in
 * C beside it: the binding's outputs are the entries' bit for bit, the step response reaches
 * 2 (1 - e^-1) at 5 s, the refused time constant comes through as the entry's error code, and
 * the schedule reads the program's tables and gives its pulses back through references, and the
 * robust setting gets the relay tuner's record through RecordAddress. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "POUS.h"
#include "korvan_host.h"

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

int main(void) {
  KorvanPT1Instance lag;
  KorvanPT1Instance refused;
  KorvanPWMScheduleInstance schedule;
  REAL demands[3] = {20.0F, 50.0F, 90.0F};
  REAL powers[3] = {100.0F, 100.0F, 100.0F};
  unsigned long cycle;
  int channel;
  int pulses = 0;
  memset(&lag, 0, sizeof lag);
  memset(&refused, 0, sizeof refused);
  memset(&schedule, 0, sizeof schedule);
  KorvanHostSetTaskCycleTime(10000);
  config_init__();
  for (cycle = 1; cycle <= 500 && failures == 0; ++cycle) {
    const KorvanPWMScheduleInstance* inST =
        (const KorvanPWMScheduleInstance*)(const void*)RES0__MAIN.SCHEDULE.RECORD.value.table;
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
    schedule.Period = 0.1F;
    schedule.NumberOfChannels = 3;
    schedule.DutyCycleAddress = (ADDRESS)demands;
    schedule.PowerAddress = (ADDRESS)powers;
    schedule.MaxPower = 150.0F;
    schedule.EnablePowerLimitation = 1;
    schedule.Enable = 1;
    KorvanPWMSchedule(&schedule);

    Expect(memcmp(&RES0__MAIN.LAG.OUT.value, &lag.Out, sizeof lag.Out) == 0, "Out differs", cycle);
    Expect(RES0__MAIN.LAG.STATUSCODE.value == lag.StatusCode, "StatusCode differs", cycle);
    Expect(RES0__MAIN.LAG.ACTIVE.value == lag.Active, "Active differs", cycle);
    Expect(RES0__MAIN.REFUSED.STATUSCODE.value == refused.StatusCode &&
               RES0__MAIN.REFUSEDASERROR.value &&
               refused.StatusCode == KorvanErrTimeConstant1Invalid,
           "the refused lag does not show ErrTimeConstant1Invalid", cycle);
    {
      const KorvanRobustTuningInstance* robust =
          (const KorvanRobustTuningInstance*)(const void*)RES0__MAIN.ROBUST.RECORD.value.table;
      Expect(robust->OscillationTuning == (ADDRESS)RES0__MAIN.RELAY.RECORD.value.table &&
                 RES0__MAIN.ROBUST.STATUSCODE.value == KorvanErrRelayResultMissing,
             "the robust setting does not read the relay's record, which holds no run", cycle);
    }
    Expect(inST->DutyCycleAddress == (ADDRESS)&RES0__MAIN.DEMANDS.value.table[0] &&
               inST->PowerAddress == (ADDRESS)&RES0__MAIN.POWERS.value.table[0],
           "the schedule does not get the program's tables", cycle);
    Expect(
        (ADDRESS)RES0__MAIN.SCHEDULE.PULSEOUTADDRESS.value == inST->PulseOutAddress &&
            (ADDRESS)RES0__MAIN.SCHEDULE.DUTYCYCLEOUTADDRESS.value == inST->DutyCycleOutAddress &&
            inST->PulseOutAddress != 0,
        "the schedule's references are not its tables", cycle);
    Expect(RES0__MAIN.SCHEDULE.STATUSCODE.value == schedule.StatusCode &&
               memcmp(&RES0__MAIN.SCHEDULE.TOTALPOWER.value, &schedule.TotalPower,
                      sizeof schedule.TotalPower) == 0 &&
               memcmp(&RES0__MAIN.SCHEDULE.REQUIREDPOWER.value, &schedule.RequiredPower,
                      sizeof schedule.RequiredPower) == 0 &&
               RES0__MAIN.SCHEDULE.POWERLIMITED.value == schedule.PowerLimited,
           "the schedule's outputs differ", cycle);
    for (channel = 0; channel < 3; ++channel) {
      const BOOL pulse = ((const BOOL*)schedule.PulseOutAddress)[channel];
      Expect(RES0__MAIN.PULSE.value.table[channel] == pulse, "a pulse differs", cycle);
      pulses += pulse;
    }
  }
  Expect(pulses > 0 && RES0__MAIN.SCHEDULE.POWERLIMITED.value, "the schedule did not run", cycle);
  {
    const double expected = 2.0 * (1.0 - exp(-1.0));
    const double out = RES0__MAIN.LAG.OUT.value;
    printf("binding: PT1 Out at 5 s %.7f, 2 (1 - e^-1) = %.7f; %d pulse cycles of the schedule\n",
           out, expected, pulses);
    Expect(fabs(out - expected) < 1e-3, "the step response misses 2 (1 - e^-1) at 5 s", 500);
  }
  return failures == 0 ? 0 : 1;
}
