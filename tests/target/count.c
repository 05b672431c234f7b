/*
 * Steady calls of every entry, each between two markers, for counting their instructions under
 * qemu-system-arm (scripts/cortex-m-count.py runs it with an instruction trace). Before each
 * measured call the program prints the name of its case; the script pairs the n-th name with the
 * n-th stretch of the trace between CountBegin and CountEnd and counts the instructions executed
 * outside this file's functions: the entry, the library functions it calls, the maths and
 * floating-point routines of newlib and libgcc, and the port template's services.
 *
 * A steady call is one of an enabled block with its parameters taken, no edge, on an input that
 * keeps the block working; every case makes its block reach that state before measuring.
 */
#include <stdint.h>
#include <string.h>

#include "korvan.h"
#include "korvan_port.h"
#include "scenario_io.h"
#include "tests/support/finished_tuners.h"

#define CALLS 9 /* measured calls per case */

/* The markers. Not inlined and not merged, so that each leaves its address in the trace. */
__attribute__((noinline)) void CountBegin(void) { __asm__ volatile("" ::: "memory"); }
__attribute__((noinline)) void CountEnd(void) { __asm__ volatile("nop" ::: "memory"); }

static void count_case(const char* name) {
  ScenarioWrite("case ");
  ScenarioWrite(name);
  ScenarioWrite("\n");
}

#define MEASURE(name, call) \
  do {                      \
    count_case(name);       \
    CountBegin();           \
    call;                   \
    CountEnd();             \
  } while (0)

static int failures;

/* A case that did not reach the state it measures makes the count fail. */
static void count_require(int condition, const char* what) {
  if (!condition) {
    ScenarioWrite("FAILED: ");
    ScenarioWrite(what);
    ScenarioWrite("\n");
    ++failures;
  }
}

/* Inputs that keep a filter moving: a square wave between two levels. */
static REAL count_wave(int k) { return (k & 1) != 0 ? 0.75F : -0.25F; }

/* With takeOver, every measured call brings an Update edge with a new filter time, so the PID
 * checks the set and forms its derivative filter's pole exp(-T/Tf) and gain anew. */
static void count_pid(const char* name, REAL derivativeTime, BOOL takeOver) {
  static KorvanPIDInstance inst;
  int k;
  memset(&inst, 0, sizeof inst);
  inst.Gain = 1.2F;
  inst.IntegrationTime = 1.5F;
  inst.DerivativeTime = derivativeTime;
  inst.FilterTime = 0.05F;
  inst.MinOut = -100.0F;
  inst.MaxOut = 100.0F;
  inst.Enable = 1;
  KorvanPID(&inst);
  for (k = 0; k < CALLS; ++k) {
    inst.ActValue = count_wave(k);
    if (takeOver) {
      inst.Update = 0;
      KorvanPID(&inst);
      inst.FilterTime = 0.05F + 0.01F * (REAL)k;
      inst.Update = 1;
    }
    MEASURE(name, KorvanPID(&inst));
  }
  count_require(inst.Active && inst.StatusCode == 0 && inst.UpdateDone == takeOver, name);
}

static void count_pid2dof(void) {
  static KorvanPID2DOFInstance inst;
  int k;
  memset(&inst, 0, sizeof inst);
  inst.Gain = 1.2F;
  inst.IntegrationTime = 1.5F;
  inst.DerivativeTime = 0.1F;
  inst.FilterTime = 0.05F;
  inst.MinOut = -100.0F;
  inst.MaxOut = 100.0F;
  inst.ProportionalWeight = 0.5F;
  inst.DerivativeWeight = 0.0F;
  inst.Enable = 1;
  KorvanPID2DOF(&inst);
  for (k = 0; k < CALLS; ++k) {
    inst.ActValue = count_wave(k);
    MEASURE("KorvanPID2DOF, with derivative", KorvanPID2DOF(&inst));
  }
  count_require(inst.Active && inst.StatusCode == 0, "KorvanPID2DOF");
}

static void count_oscillation_tuning(void) {
  static KorvanOscillationTuningInstance inst;
  int k;
  memset(&inst, 0, sizeof inst);
  inst.SetValue = 50.0F;
  inst.MinOut = 0.0F;
  inst.MaxOut = 100.0F;
  inst.Enable = 1;
  inst.Start = 1;
  for (k = 0; k < 3000; ++k) { /* into the relay run, past the first switchings */
    inst.ActValue = (k % 2000) < 1000 ? 53.0F : 47.0F;
    KorvanOscillationTuning(&inst);
  }
  for (k = 0; k < CALLS; ++k) {
    inst.ActValue = 47.0F;
    MEASURE("KorvanOscillationTuning, relay run", KorvanOscillationTuning(&inst));
  }
  count_require(inst.TuningActive && inst.StatusCode == 0, "the relay run");
}

static void count_step_tuning(void) {
  static KorvanStepTuningInstance inst;
  int k;
  memset(&inst, 0, sizeof inst);
  inst.SettlingTime = 60.0F; /* 6000 samples of rest */
  inst.StepHeight = 10.0F;
  inst.Enable = 1;
  inst.Start = 1;
  for (k = 0; k < 100; ++k) {
    inst.ActValue = (k & 1) != 0 ? 20.01F : 19.99F;
    KorvanStepTuning(&inst);
  }
  for (k = 0; k < CALLS; ++k) {
    inst.ActValue = (k & 1) != 0 ? 20.01F : 19.99F;
    MEASURE("KorvanStepTuning, settling window", KorvanStepTuning(&inst));
  }
  count_require(inst.TuningPhase == 2, "the settling window");
  /* The step phase: a response that keeps rising. */
  memset(&inst, 0, sizeof inst);
  inst.SettlingTime = 0.05F;
  inst.StepHeight = 10.0F;
  inst.Enable = 1;
  inst.Start = 1;
  for (k = 0; k < 200 && inst.TuningPhase != 3; ++k) {
    inst.ActValue = (k & 1) != 0 ? 20.001F : 20.0F;
    KorvanStepTuning(&inst);
  }
  for (k = 0; k < 100 + CALLS; ++k) {
    inst.ActValue = 20.0F + (REAL)k * 0.5F;
    if (k < 100) {
      KorvanStepTuning(&inst);
    } else {
      MEASURE("KorvanStepTuning, step phase", KorvanStepTuning(&inst));
    }
  }
  count_require(inst.TuningPhase == 3, "the step phase");
}

/* The filters: enabled, then driven for a while before the measured calls. */
#define COUNT_FILTER(type, entry, name, setup) \
  do {                                         \
    static type inst;                          \
    int k;                                     \
    memset(&inst, 0, sizeof inst);             \
    setup;                                     \
    inst.Enable = 1;                           \
    for (k = 0; k < 20 + CALLS; ++k) {         \
      inst.In = count_wave(k);                 \
      if (k < 20) {                            \
        entry(&inst);                          \
      } else {                                 \
        MEASURE(name, entry(&inst));           \
      }                                        \
    }                                          \
    count_require(inst.Active, name);          \
  } while (0)

static void count_linear(void) {
  static const REAL binomial[6] = {1.0F, 5.0F, 10.0F, 10.0F, 5.0F, 1.0F};
  COUNT_FILTER(KorvanPT1Instance, KorvanPT1, "KorvanPT1",
               (inst.Gain = 2.0F, inst.TimeConstant = 1.0F));
  COUNT_FILTER(KorvanPT2Instance, KorvanPT2, "KorvanPT2",
               (inst.Gain = 2.0F, inst.TimeConstant1 = 1.0F, inst.TimeConstant2 = 0.5F));
  COUNT_FILTER(KorvanDT1Instance, KorvanDT1, "KorvanDT1",
               (inst.Gain = 2.0F, inst.TimeConstant = 1.0F));
  COUNT_FILTER(KorvanDT2Instance, KorvanDT2, "KorvanDT2",
               (inst.Gain = 2.0F, inst.TimeConstant1 = 1.0F, inst.TimeConstant2 = 0.5F));
  COUNT_FILTER(KorvanIntegratorInstance, KorvanIntegrator, "KorvanIntegrator", inst.Gain = 2.0F);
  COUNT_FILTER(KorvanTransferFcnInstance, KorvanTransferFcn, "KorvanTransferFcn, order 5",
               (inst.Numerator[0] = 1.0F, memcpy(inst.Denominator, binomial, sizeof binomial)));
  COUNT_FILTER(KorvanTimeDelayInstance, KorvanTimeDelay, "KorvanTimeDelay, 150 samples",
               inst.DelayTime = 1.5F);
  COUNT_FILTER(KorvanLimiterInstance, KorvanLimiter, "KorvanLimiter",
               (inst.MinOut = -100.0F, inst.MaxOut = 100.0F, inst.RiseRateLimit = 50.0F,
                inst.FallRateLimit = 50.0F));
  COUNT_FILTER(KorvanLevelControllerInstance, KorvanLevelController, "KorvanLevelController",
               (inst.OutLevel1 = -1.0F, inst.OutLevel3 = 1.0F, inst.Level1On = 0.5F,
                inst.Level1Off = 0.4F, inst.Level3Off = -0.1F, inst.Level3On = -0.2F));
  COUNT_FILTER(KorvanPFMInstance, KorvanPFM, "KorvanPFM",
               (inst.PulseWidth = 0.05F, inst.MinPauseWidth = 0.05F));
}

static void count_pwm(const char* name, DINT mode) {
  static KorvanPWMInstance inst;
  int k;
  memset(&inst, 0, sizeof inst);
  inst.Mode = mode;
  inst.Period = 0.1F;
  inst.DutyCycle = 45.0F;
  inst.Enable = 1;
  for (k = 0; k < 25 + CALLS; ++k) {
    if (k < 25) {
      KorvanPWM(&inst);
    } else {
      MEASURE(name, KorvanPWM(&inst));
    }
  }
  count_require(inst.Active && inst.StatusCode == 0, name);
}

/* 500 channels with spread demands and powers, limitation on and scaling down, split mode with
 * a minimum pulse and pause: the most work a period start can have. Three whole periods of
 * 100 calls are measured. */
#define CHANNELS 500
static REAL demands[CHANNELS];
static REAL powers[CHANNELS];

static void count_schedule(void) {
  static KorvanPWMScheduleInstance inst;
  uint32_t random = 5U;
  int k;
  for (k = 0; k < CHANNELS; ++k) {
    random = random * 1664525U + 1013904223U;
    demands[k] = -5.0F + 110.0F * (REAL)(random >> 8) / 16777216.0F;
    random = random * 1664525U + 1013904223U;
    powers[k] = 10.0F + 1990.0F * (REAL)(random >> 8) / 16777216.0F;
  }
  memset(&inst, 0, sizeof inst);
  inst.Period = 1.0F;
  inst.MinPulseWidth = 0.02F;
  inst.MinPauseWidth = 0.02F;
  inst.Mode = 1;
  inst.NumberOfChannels = CHANNELS;
  inst.DutyCycleAddress = (ADDRESS)demands;
  inst.PowerAddress = (ADDRESS)powers;
  inst.MaxPower = 100000.0F;
  inst.EnablePowerLimitation = 1;
  inst.Enable = 1;
  KorvanPWMSchedule(&inst);
  for (k = 0; k < 300; ++k) {
    if (inst.PeriodTimer >= inst.PeriodTicks) {
      MEASURE("KorvanPWMSchedule, 500 channels, period start", KorvanPWMSchedule(&inst));
    } else {
      MEASURE("KorvanPWMSchedule, 500 channels, ordinary call", KorvanPWMSchedule(&inst));
    }
  }
  count_require(inst.Active && inst.StatusCode == 0 && inst.PowerLimited, "the schedule");
  inst.Enable = 0;
  KorvanPWMSchedule(&inst);
}

/* The robust setting from both tuners' records (those of a PT2 with dead time, in a 10 ms task):
 * the steady call with the setting formed, and the take-over on an Update edge that forms it, the
 * frequency search of its Ms included. The take-over is no steady call; it is counted because it
 * is the block's whole work. */
static void count_robust_tuning(void) {
  static KorvanStepTuningInstance step;
  static KorvanOscillationTuningInstance relay;
  static KorvanRobustTuningInstance inst;
  int k;
  memset(&step, 0, sizeof step);
  memset(&relay, 0, sizeof relay);
  memset(&inst, 0, sizeof inst);
  KorvanTestFinishedTuners(&step, &relay);
  inst.StepTuning = (ADDRESS)&step;
  inst.OscillationTuning = (ADDRESS)&relay;
  inst.Enable = 1;
  KorvanRobustTuning(&inst);
  for (k = 0; k < CALLS; ++k) {
    MEASURE("KorvanRobustTuning, setting formed", KorvanRobustTuning(&inst));
  }
  for (k = 0; k < CALLS; ++k) {
    inst.Update = 1;
    MEASURE("KorvanRobustTuning, the Update edge that forms the setting",
            KorvanRobustTuning(&inst));
    inst.Update = 0;
    KorvanRobustTuning(&inst);
  }
  count_require(inst.Active && inst.StatusCode == KorvanInfoSettingOnDescribingFunction,
                "KorvanRobustTuning");
}

int main(void) {
  KorvanPortSetTaskCycleTime(10000);
  count_pid("KorvanPID, PI", 0.0F, 0);
  count_pid("KorvanPID, with derivative", 0.1F, 0);
  count_pid("KorvanPID, take-over with derivative", 0.1F, 1);
  count_pid2dof();
  count_oscillation_tuning();
  count_step_tuning();
  count_robust_tuning();
  count_linear();
  count_pwm("KorvanPWM, pulse at the period start", 0);
  count_pwm("KorvanPWM, centred pulse", 1);
  count_schedule();
  ScenarioWrite(failures == 0 ? "count: done\n" : "count: failed\n");
  return failures == 0 ? 0 : 1;
}
