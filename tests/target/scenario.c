/*
 * A fixed scenario of every block, built for the host and for each Cortex-M core; the outputs of
 * both must agree bit for bit. Each part runs some blocks for a few thousand cycles and folds the
 * bit patterns of their outputs after every call into a 64-bit FNV-1a digest; at its end the part
 * prints the digest, the number of calls and the last outputs in hexadecimal. A difference in any
 * call of any output changes the digest, and the checkpoints every 1000 calls tell when it began.
 *
 * The parts: the README's PID loop on a first-order lag; the relay tuner on a lag with dead time,
 * then the PID with its parameters (derivative active), with a new cycle time and a new filter
 * time taken on Update edges; the step tuner; the robust setting from both tuners' records; a
 * transfer function of order 5 with a dead time, re-enabled with another delay; the
 * two-degree-of-freedom PID; the 500-channel PWM schedule with power limitation; every other
 * block on a triangle input, with a parameter change half-way; the PID's derivative filter pole
 * for a thousand filter times.
 *
 * It links the library and the port template alone. The program's only output goes through
 * ScenarioWrite (stdout on the host, semihosting on the target), and it uses no floating-point
 * arithmetic of its own beyond what both sides compute alike (IEEE float and double operations).
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "korvan.h"
#include "korvan_port.h"
#include "scenario_io.h"

/* ---- Output ------------------------------------------------------------------------------ */

static char line[160];
static size_t used;

/* Appends to the line, leaving room for its newline and its end. */
static void put(const char* text) {
  while (*text != '\0' && used + 2U < sizeof line) {
    line[used++] = *text++;
  }
}

static void put_hex(uint64_t value, int digits) {
  static const char hex[] = "0123456789abcdef";
  char text[17];
  int i;
  for (i = digits - 1; i >= 0; --i) {
    text[i] = hex[value & 0xFU];
    value >>= 4;
  }
  text[digits] = '\0';
  put(text);
}

static void put_unsigned(unsigned long value) {
  char text[12];
  int i = (int)sizeof text - 1;
  text[i] = '\0';
  do {
    text[--i] = (char)('0' + value % 10U);
    value /= 10U;
  } while (value != 0U);
  put(&text[i]);
}

static void end_line(void) {
  line[used] = '\n';
  line[used + 1U] = '\0';
  ScenarioWrite(line);
  used = 0;
}

/* ---- Digests ----------------------------------------------------------------------------- */

typedef struct Digest {
  const char* name;
  uint64_t hash;
  unsigned long calls;
} Digest;

static void digest_begin(Digest* d, const char* name) {
  d->name = name;
  d->hash = 14695981039346656037ULL;
  d->calls = 0;
}

static void mix(Digest* d, const void* data, size_t size) {
  const unsigned char* bytes = (const unsigned char*)data;
  size_t i;
  for (i = 0; i < size; ++i) {
    d->hash = (d->hash ^ bytes[i]) * 1099511628211ULL;
  }
}

#define MIX(d, field) mix((d), &(field), sizeof(field))

/* The published model, when there is one. */
static void mix_record(Digest* d, const SystemReferenceRecordType* record) {
  MIX(d, record->Valid);
  MIX(d, record->Numerator);
  MIX(d, record->Denominator);
  MIX(d, record->SampleTime);
}

/* One call of the part's blocks is mixed in; a checkpoint every 1000 calls. */
static void count_call(Digest* d) {
  ++d->calls;
  if (d->calls % 1000U == 0U) {
    put(d->name);
    put(" @");
    put_unsigned(d->calls);
    put(" ");
    put_hex(d->hash, 16);
    end_line();
  }
}

/* The end of a part: its name, its calls and its digest. */
static void digest_end(const Digest* d) {
  put(d->name);
  put(" calls ");
  put_unsigned(d->calls);
  put(" digest ");
  put_hex(d->hash, 16);
  end_line();
}

static void print_bits(const char* block, const char* field, uint64_t bits, int digits) {
  put(block);
  put(".");
  put(field);
  put(" ");
  put_hex(bits, digits);
  end_line();
}

static void print_real(const char* block, const char* field, REAL value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  print_bits(block, field, bits, 8);
}

static void print_lreal(const char* block, const char* field, LREAL value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  print_bits(block, field, bits, 16);
}

static int failures;

static void expect(int condition, const char* what) {
  if (!condition) {
    put("FAILED: ");
    put(what);
    end_line();
    ++failures;
  }
}

/* A triangle between low and high with the given rise in cycles, in REAL from integers alone. */
static REAL triangle(long cycle, long rise, REAL low, REAL high) {
  const long phase = cycle % (2 * rise);
  const long up = phase < rise ? phase : 2 * rise - phase;
  return low + (high - low) * ((REAL)up / (REAL)rise);
}

/* ---- Per-block digests of the outputs ---------------------------------------------------- */

static void mix_pid(Digest* d, const KorvanPIDInstance* pid) {
  MIX(d, pid->StatusCode);
  MIX(d, pid->Out);
  MIX(d, pid->ControlError);
  MIX(d, pid->ProportionalPart);
  MIX(d, pid->IntegrationPart);
  MIX(d, pid->DerivativePart);
  MIX(d, pid->LimitState);
  MIX(d, pid->Active);
  MIX(d, pid->UpdateDone);
  mix_record(d, &pid->SystemReferenceRecord);
}

#define MIX_FILTER(d, block)                          \
  do {                                                \
    MIX((d), (block)->StatusCode);                    \
    MIX((d), (block)->Out);                           \
    MIX((d), (block)->Active);                        \
    mix_record((d), &(block)->SystemReferenceRecord); \
  } while (0)

static void mix_delay(Digest* d, const KorvanTimeDelayInstance* delay) {
  MIX(d, delay->StatusCode);
  MIX(d, delay->Out);
  MIX(d, delay->Active);
  MIX(d, delay->DelayLine.SampleCount);
  MIX(d, delay->DelayLine.RealisedDelay);
}

/* ---- The parts --------------------------------------------------------------------------- */

/* The README's loop: PI on 2 / (1 + 5 s), 10 ms, set point 40 then 60. */
static void pid_loop(void) {
  static KorvanPIDInstance pid;
  static KorvanPT1Instance process;
  Digest d;
  long cycle;
  digest_begin(&d, "pid_pt1");
  memset(&pid, 0, sizeof pid);
  memset(&process, 0, sizeof process);
  KorvanPortSetTaskCycleTime(10000);
  process.Gain = 2.0F;
  process.TimeConstant = 5.0F;
  process.Enable = 1;
  pid.Gain = 1.5F;
  pid.IntegrationTime = 4.0F;
  pid.MinOut = 0.0F;
  pid.MaxOut = 100.0F;
  pid.Enable = 1;
  for (cycle = 0; cycle < 3000; ++cycle) {
    pid.SetValue = cycle < 1500 ? 40.0F : 60.0F;
    pid.ActValue = process.Out;
    KorvanPID(&pid);
    process.In = pid.Out;
    KorvanPT1(&process);
    mix_pid(&d, &pid);
    MIX_FILTER(&d, &process);
    count_call(&d);
  }
  digest_end(&d);
  print_real("pid_pt1", "Out", pid.Out);
  print_real("pid_pt1", "ActValue", process.Out);
  expect(pid.StatusCode == 0 && process.StatusCode == 0, "pid_pt1 ran without a status code");
}

/* The process of the tuners: 2 / ((1 + 5 s) (1 + s)) with a dead time of 0.5 s. */
static KorvanPT2Instance lag;
static KorvanTimeDelayInstance deadTime;

static void process_begin(void) {
  memset(&lag, 0, sizeof lag);
  memset(&deadTime, 0, sizeof deadTime);
  lag.Gain = 2.0F;
  lag.TimeConstant1 = 5.0F;
  lag.TimeConstant2 = 1.0F;
  lag.Enable = 1;
  deadTime.DelayTime = 0.5F;
  deadTime.Enable = 1;
}

static REAL process_step(Digest* d, REAL in) {
  lag.In = in;
  KorvanPT2(&lag);
  deadTime.In = lag.Out;
  KorvanTimeDelay(&deadTime);
  MIX_FILTER(d, &lag);
  mix_delay(d, &deadTime);
  return deadTime.Out;
}

static void process_end(Digest* d) {
  lag.Enable = 0;
  deadTime.Enable = 0;
  (void)process_step(d, 0.0F);
}

/* The relay tuner, then the PID with what it found. */
static void relay_then_pid(void) {
  static KorvanOscillationTuningInstance tuner;
  static KorvanPIDInstance pid;
  Digest d;
  REAL measured = 0.0F;
  long cycle;
  digest_begin(&d, "relay_pid");
  memset(&tuner, 0, sizeof tuner);
  memset(&pid, 0, sizeof pid);
  KorvanPortSetTaskCycleTime(10000);
  process_begin();
  tuner.SetValue = 50.0F;
  tuner.MinOut = 0.0F;
  tuner.MaxOut = 100.0F;
  tuner.Enable = 1;
  tuner.Start = 1;
  for (cycle = 0; cycle < 60000 && !tuner.TuningDone; ++cycle) {
    tuner.ActValue = measured;
    KorvanOscillationTuning(&tuner);
    MIX(&d, tuner.StatusCode);
    MIX(&d, tuner.Out);
    MIX(&d, tuner.Quality);
    MIX(&d, tuner.TuningActive);
    measured = process_step(&d, tuner.Out);
    count_call(&d);
  }
  expect(tuner.TuningDone, "the relay tuner finished");
  MIX(&d, tuner.Gain);
  MIX(&d, tuner.IntegrationTime);
  MIX(&d, tuner.DerivativeTime);
  MIX(&d, tuner.FilterTime);
  print_real("relay", "Gain", tuner.Gain);
  print_real("relay", "DerivativeTime", tuner.DerivativeTime);

  pid.Gain = tuner.Gain;
  pid.IntegrationTime = tuner.IntegrationTime;
  pid.DerivativeTime = tuner.DerivativeTime;
  pid.FilterTime = tuner.FilterTime;
  pid.MinOut = 0.0F;
  pid.MaxOut = 100.0F;
  pid.IntegrationPreset = tuner.Out;
  pid.Enable = 1;
  for (cycle = 0; cycle < 6000; ++cycle) {
    pid.SetValue = cycle < 1000 ? 50.0F : 70.0F;
    pid.ActValue = measured;
    pid.PresetIntegration = cycle == 0;
    /* A new filter time at 20 s, then the task's cycle time doubled at 30 s. */
    if (cycle == 2000) {
      pid.FilterTime = tuner.FilterTime * 2.0F;
    }
    if (cycle == 3000) {
      KorvanPortSetTaskCycleTime(20000);
    }
    pid.Update = cycle == 2000 || cycle == 3000;
    KorvanPID(&pid);
    mix_pid(&d, &pid);
    measured = process_step(&d, pid.Out);
    count_call(&d);
  }
  digest_end(&d);
  print_real("relay_pid", "Out", pid.Out);
  print_real("relay_pid", "DerivativePart", pid.DerivativePart);
  expect(pid.StatusCode == 0, "the PID ran without a status code");
  tuner.Enable = 0;
  KorvanOscillationTuning(&tuner);
  process_end(&d);
}

/* The two-degree-of-freedom PID on the same process: set-point weights, a dead band and a feed
 * forward, new weights taken at 20 s, the cycle time doubled at 30 s. */
static void pid2dof_loop(void) {
  static KorvanPID2DOFInstance pid;
  Digest d;
  REAL measured = 0.0F;
  long cycle;
  digest_begin(&d, "pid2dof");
  memset(&pid, 0, sizeof pid);
  KorvanPortSetTaskCycleTime(10000);
  process_begin();
  pid.Gain = 1.2F;
  pid.IntegrationTime = 3.0F;
  pid.DerivativeTime = 0.4F;
  pid.FilterTime = 0.05F;
  pid.MinOut = 0.0F;
  pid.MaxOut = 100.0F;
  pid.ProportionalWeight = 0.6F;
  pid.DerivativeWeight = 0.2F;
  pid.ErrorDeadBand = 0.1F;
  pid.Enable = 1;
  for (cycle = 0; cycle < 4000; ++cycle) {
    pid.SetValue = cycle < 500 ? 20.0F : 45.0F;
    pid.FeedForward = triangle(cycle, 700, -2.0F, 2.0F);
    pid.ActValue = measured;
    if (cycle == 2000) {
      pid.ProportionalWeight = 1.0F;
      pid.DerivativeWeight = 0.0F;
    }
    if (cycle == 3000) {
      KorvanPortSetTaskCycleTime(20000);
    }
    pid.Update = cycle == 2000 || cycle == 3000;
    KorvanPID2DOF(&pid);
    MIX(&d, pid.StatusCode);
    MIX(&d, pid.Out);
    MIX(&d, pid.ControlError);
    MIX(&d, pid.ProportionalPart);
    MIX(&d, pid.IntegrationPart);
    MIX(&d, pid.DerivativePart);
    MIX(&d, pid.LimitState);
    mix_record(&d, &pid.SystemReferenceRecord);
    measured = process_step(&d, pid.Out);
    count_call(&d);
  }
  digest_end(&d);
  print_real("pid2dof", "Out", pid.Out);
  expect(pid.StatusCode == 0, "the PID2DOF ran without a status code");
  pid.Enable = 0;
  KorvanPID2DOF(&pid);
  process_end(&d);
}

/* The step tuner on the same process. */
static void step_tuning(void) {
  static KorvanStepTuningInstance tuner;
  Digest d;
  REAL measured = 0.0F;
  long cycle;
  digest_begin(&d, "step_tuning");
  memset(&tuner, 0, sizeof tuner);
  KorvanPortSetTaskCycleTime(10000);
  process_begin();
  tuner.SettlingTime = 5.0F;
  tuner.StepHeight = 20.0F;
  tuner.Enable = 1;
  tuner.Start = 1;
  for (cycle = 0; cycle < 60000 && !tuner.TuningDone; ++cycle) {
    tuner.ActValue = measured;
    KorvanStepTuning(&tuner);
    MIX(&d, tuner.StatusCode);
    MIX(&d, tuner.Out);
    MIX(&d, tuner.TuningPhase);
    MIX(&d, tuner.TuningActive);
    measured = process_step(&d, tuner.Out);
    count_call(&d);
  }
  expect(tuner.TuningDone, "the step tuner finished");
  MIX(&d, tuner.Gain);
  MIX(&d, tuner.IntegrationTime);
  MIX(&d, tuner.DerivativeTime);
  MIX(&d, tuner.FilterTime);
  MIX(&d, tuner.Quality);
  digest_end(&d);
  print_real("step", "Gain", tuner.Gain);
  print_real("step", "IntegrationTime", tuner.IntegrationTime);
  print_real("step", "Quality", tuner.Quality);
  tuner.Enable = 0;
  KorvanStepTuning(&tuner);
  process_end(&d);
}

static void mix_robust(Digest* d, const KorvanRobustTuningInstance* robust) {
  MIX(d, robust->StatusCode);
  MIX(d, robust->Gain);
  MIX(d, robust->IntegrationTime);
  MIX(d, robust->DerivativeTime);
  MIX(d, robust->FilterTime);
  MIX(d, robust->ProportionalWeight);
  MIX(d, robust->MaxSensitivity);
  MIX(d, robust->OutNoise);
  MIX(d, robust->ProcessGain);
  MIX(d, robust->LagTime);
  MIX(d, robust->DeadTime);
  MIX(d, robust->ModelCode);
  MIX(d, robust->Active);
  MIX(d, robust->Error);
  count_call(d);
}

/* Runs a tuner on the process from rest until it is done. */
#define TUNE(entry, tuner, d)                                           \
  do {                                                                  \
    REAL measured_ = 0.0F;                                              \
    long cycle_;                                                        \
    process_begin();                                                    \
    (tuner).Enable = 1;                                                 \
    (tuner).Start = 1;                                                  \
    for (cycle_ = 0; cycle_ < 60000 && !(tuner).TuningDone; ++cycle_) { \
      (tuner).ActValue = measured_;                                     \
      entry(&(tuner));                                                  \
      measured_ = process_step(d, (tuner).Out);                         \
    }                                                                   \
    process_end(d);                                                     \
  } while (0)

/* The robust setting from both tuners' records, the frequency search of its Ms included; then the
 * relay alone as for an integrating process, the step test alone, a refused record, and the
 * setting kept through it. */
static void robust_setting(void) {
  static KorvanStepTuningInstance step;
  static KorvanOscillationTuningInstance relay;
  static KorvanRobustTuningInstance robust;
  Digest d;
  digest_begin(&d, "robust");
  memset(&step, 0, sizeof step);
  memset(&relay, 0, sizeof relay);
  memset(&robust, 0, sizeof robust);
  KorvanPortSetTaskCycleTime(10000);
  step.SettlingTime = 5.0F;
  step.StepHeight = 20.0F;
  TUNE(KorvanStepTuning, step, &d);
  relay.SetValue = 50.0F;
  relay.MaxOut = 100.0F;
  TUNE(KorvanOscillationTuning, relay, &d);
  expect(step.TuningDone && relay.TuningDone, "both tuners finished for the robust setting");
  robust.StepTuning = (ADDRESS)&step;
  robust.OscillationTuning = (ADDRESS)&relay;
  robust.Enable = 1;
  KorvanRobustTuning(&robust);
  mix_robust(&d, &robust);
  expect(robust.StatusCode == KorvanInfoSettingOnDescribingFunction,
         "the robust setting rests on the describing function's model");
  print_real("robust", "Gain", robust.Gain);
  print_real("robust", "MaxSensitivity", robust.MaxSensitivity);
  robust.Integrating = 1;
  robust.Update = 1;
  KorvanRobustTuning(&robust);
  mix_robust(&d, &robust);
  expect(robust.StatusCode == KorvanInfoSettingOnRelayAlone, "the relay alone gives a setting");
  print_real("robust_relay", "Gain", robust.Gain);
  print_real("robust_relay", "MaxSensitivity", robust.MaxSensitivity);
  robust.Integrating = 0;
  robust.Update = 0;
  KorvanRobustTuning(&robust);
  robust.OscillationTuning = 0;
  robust.Update = 1;
  KorvanRobustTuning(&robust);
  mix_robust(&d, &robust);
  expect(robust.StatusCode == KorvanInfoSettingOnStepModel, "the step test alone gives a setting");
  print_real("robust_step", "Gain", robust.Gain);
  print_real("robust_step", "MaxSensitivity", robust.MaxSensitivity);
  robust.OscillationTuning = (ADDRESS)&relay;
  robust.Update = 0;
  KorvanRobustTuning(&robust);
  step.ProcessGain = 0.0F;
  robust.Update = 1;
  KorvanRobustTuning(&robust);
  mix_robust(&d, &robust);
  expect(robust.StatusCode == KorvanWarnStepResultMissing && robust.Gain > 0.0F,
         "a refused step record keeps the setting with the warning");
  digest_end(&d);
  robust.Enable = 0;
  KorvanRobustTuning(&robust);
  step.Enable = 0;
  KorvanStepTuning(&step);
  relay.Enable = 0;
  KorvanOscillationTuning(&relay);
}

/* 1 / (1 + s)^5 in s, then a dead time of 1.5 s, in a 50 ms task; re-enabled with 0.73 s. */
static void transfer_dead_time(void) {
  static const REAL binomial[6] = {1.0F, 5.0F, 10.0F, 10.0F, 5.0F, 1.0F};
  static KorvanTransferFcnInstance rational;
  static KorvanTimeDelayInstance delay;
  Digest d;
  long cycle;
  digest_begin(&d, "transfer_delay");
  memset(&rational, 0, sizeof rational);
  memset(&delay, 0, sizeof delay);
  KorvanPortSetTaskCycleTime(50000);
  rational.Numerator[0] = 1.0F;
  memcpy(rational.Denominator, binomial, sizeof binomial);
  rational.Enable = 1;
  delay.DelayTime = 1.5F;
  delay.InitialValue = -1.0F;
  delay.Enable = 1;
  for (cycle = 0; cycle < 3000; ++cycle) {
    rational.In = cycle < 400 ? 1.0F : triangle(cycle, 150, -3.0F, 7.0F);
    /* New coefficients at 60 s; the delay re-enabled with another time and cycle at 90 s. */
    if (cycle == 1200) {
      rational.Numerator[1] = 0.5F;
      rational.Denominator[1] = 4.0F;
    }
    rational.Update = cycle == 1200;
    if (cycle == 1800) {
      KorvanPortSetTaskCycleTime(30000);
      delay.Enable = 0;
      KorvanTimeDelay(&delay);
      delay.DelayTime = 0.73F;
      delay.Enable = 1;
    }
    KorvanTransferFcn(&rational);
    delay.In = rational.Out;
    KorvanTimeDelay(&delay);
    MIX_FILTER(&d, &rational);
    mix_delay(&d, &delay);
    count_call(&d);
  }
  digest_end(&d);
  print_real("transfer", "Out", rational.Out);
  print_real("delay", "Out", delay.Out);
  expect(rational.StatusCode == 0 && delay.StatusCode == 0, "transfer and delay ran clean");
  rational.Enable = 0;
  delay.Enable = 0;
  KorvanTransferFcn(&rational);
  KorvanTimeDelay(&delay);
}

/* 500 channels, period 1 s in a 10 ms task, power limited to a third of what they could draw. */
#define CHANNELS 500
static REAL demands[CHANNELS];
static REAL powers[CHANNELS];

static void schedule_500(void) {
  static KorvanPWMScheduleInstance schedule;
  Digest d;
  long cycle;
  int channel;
  REAL installed = 0.0F;
  digest_begin(&d, "schedule_500");
  memset(&schedule, 0, sizeof schedule);
  KorvanPortSetTaskCycleTime(10000);
  for (channel = 0; channel < CHANNELS; ++channel) {
    powers[channel] = (REAL)(100 + 50 * (channel % 7));
    installed += powers[channel];
  }
  schedule.Period = 1.0F;
  schedule.MinPulseWidth = 0.02F;
  schedule.NumberOfChannels = CHANNELS;
  schedule.DutyCycleAddress = (ADDRESS)demands;
  schedule.PowerAddress = (ADDRESS)powers;
  schedule.MaxPower = installed / 3.0F;
  schedule.EnablePowerLimitation = 1;
  schedule.Enable = 1;
  for (cycle = 0; cycle < 800; ++cycle) {
    for (channel = 0; channel < CHANNELS; ++channel) {
      demands[channel] = triangle(cycle + 13L * channel, 170, -5.0F, 105.0F);
    }
    /* Split pulses from the fifth period on. */
    schedule.Mode = cycle >= 400 ? 1 : 0;
    schedule.Update = cycle == 400;
    KorvanPWMSchedule(&schedule);
    MIX(&d, schedule.StatusCode);
    MIX(&d, schedule.TotalPower);
    MIX(&d, schedule.RequiredPower);
    MIX(&d, schedule.PowerLimited);
    MIX(&d, schedule.Active);
    if (schedule.PulseOutAddress != 0U) {
      mix(&d, (const void*)schedule.PulseOutAddress, CHANNELS * sizeof(BOOL));
      mix(&d, (const void*)schedule.DutyCycleOutAddress, CHANNELS * sizeof(REAL));
    }
    count_call(&d);
  }
  digest_end(&d);
  print_real("schedule", "TotalPower", schedule.TotalPower);
  print_real("schedule", "RequiredPower", schedule.RequiredPower);
  expect(schedule.StatusCode == 0 && schedule.PowerLimited, "the schedule limited the power");
  schedule.Enable = 0;
  KorvanPWMSchedule(&schedule);
}

/* Every other block on a triangle input, 10 ms, parameters changed at cycle 1500. */
static void triangle_blocks(void) {
  static KorvanPT1Instance pt1;
  static KorvanPT2Instance pt2;
  static KorvanDT1Instance dt1;
  static KorvanDT2Instance dt2;
  static KorvanIntegratorInstance integrator;
  static KorvanLimiterInstance limiter;
  static KorvanLevelControllerInstance level;
  static KorvanPWMInstance pwm;
  static KorvanPFMInstance pfm;
  Digest d;
  long cycle;
  digest_begin(&d, "triangle");
  memset(&pt1, 0, sizeof pt1);
  memset(&pt2, 0, sizeof pt2);
  memset(&dt1, 0, sizeof dt1);
  memset(&dt2, 0, sizeof dt2);
  memset(&integrator, 0, sizeof integrator);
  memset(&limiter, 0, sizeof limiter);
  memset(&level, 0, sizeof level);
  memset(&pwm, 0, sizeof pwm);
  memset(&pfm, 0, sizeof pfm);
  KorvanPortSetTaskCycleTime(10000);
  pt1.Gain = 1.25F;
  pt1.TimeConstant = 0.7F;
  pt2.Gain = 0.8F;
  pt2.TimeConstant1 = 1.3F;
  pt2.TimeConstant2 = 0.21F;
  dt1.Gain = 0.3F;
  dt1.TimeConstant = 0.4F;
  dt2.Gain = 2.0F;
  dt2.TimeConstant1 = 0.5F;
  dt2.TimeConstant2 = 0.05F;
  integrator.Gain = 0.125F;
  limiter.MinOut = -10.0F;
  limiter.MaxOut = 90.0F;
  limiter.RiseRateLimit = 30.0F;
  limiter.FallRateLimit = 45.0F;
  level.OutLevel1 = -1.0F;
  level.OutLevel2 = 0.0F;
  level.OutLevel3 = 1.0F;
  level.Level1On = 80.0F;
  level.Level1Off = 70.0F;
  level.Level3Off = 20.0F;
  level.Level3On = 10.0F;
  pwm.Period = 0.5F;
  pwm.MinPulseWidth = 0.03F;
  pfm.PulseWidth = 0.05F;
  pfm.MinPauseWidth = 0.02F;
  pt1.Enable = pt2.Enable = dt1.Enable = dt2.Enable = integrator.Enable = 1;
  limiter.Enable = level.Enable = pwm.Enable = pfm.Enable = 1;
  for (cycle = 0; cycle < 3000; ++cycle) {
    const REAL in = triangle(cycle, 250, -20.0F, 120.0F);
    const BOOL update = cycle == 1500;
    if (update) {
      pt1.TimeConstant = 0.35F;
      pt2.TimeConstant2 = 0.4F;
      dt1.Gain = -0.6F;
      dt2.TimeConstant1 = 0.0F;
      integrator.Gain = -0.5F;
      limiter.RiseRateLimit = 0.0F;
      level.Level3On = 15.0F;
      pwm.Mode = 1;
      pfm.PulseWidth = 0.08F;
    }
    pt1.Update = pt2.Update = dt1.Update = dt2.Update = integrator.Update = update;
    limiter.Update = level.Update = pwm.Update = pfm.Update = update;
    integrator.Hold = cycle >= 700 && cycle < 800;
    pt1.In = pt2.In = dt1.In = dt2.In = integrator.In = limiter.In = level.In = in;
    pwm.DutyCycle = pfm.In = in;
    KorvanPT1(&pt1);
    KorvanPT2(&pt2);
    KorvanDT1(&dt1);
    KorvanDT2(&dt2);
    KorvanIntegrator(&integrator);
    KorvanLimiter(&limiter);
    KorvanLevelController(&level);
    KorvanPWM(&pwm);
    KorvanPFM(&pfm);
    MIX_FILTER(&d, &pt1);
    MIX_FILTER(&d, &pt2);
    MIX_FILTER(&d, &dt1);
    MIX_FILTER(&d, &dt2);
    MIX_FILTER(&d, &integrator);
    MIX(&d, limiter.StatusCode);
    MIX(&d, limiter.Out);
    MIX(&d, level.StatusCode);
    MIX(&d, level.Out);
    MIX(&d, pwm.StatusCode);
    MIX(&d, pwm.PulseOut);
    MIX(&d, pfm.StatusCode);
    MIX(&d, pfm.PulseOut);
    count_call(&d);
  }
  digest_end(&d);
  print_real("pt2", "Out", pt2.Out);
  print_real("dt2", "Out", dt2.Out);
  print_real("integrator", "Out", integrator.Out);
  print_real("limiter", "Out", limiter.Out);
}

/* The pole exp(-T/Tf) of the PID's derivative filter for 1000 filter times, T/Tf from 1/1024 to
 * 1000/1024, each taken on an Update edge and run for five cycles. A C library's exp rounds the
 * last bit otherwise for a share of such arguments, and then the pole and the derivative part
 * part from the host's. */
static void pid_poles(void) {
  static KorvanPIDInstance pid;
  Digest d;
  long k;
  int cycle;
  digest_begin(&d, "pid_poles");
  memset(&pid, 0, sizeof pid);
  KorvanPortSetTaskCycleTime(10000);
  pid.Gain = 2.0F;
  pid.DerivativeTime = 0.5F;
  pid.FilterTime = 10.24F;
  pid.MinOut = -1000.0F;
  pid.MaxOut = 1000.0F;
  pid.Enable = 1;
  for (k = 1; k <= 1000; ++k) {
    pid.FilterTime = 10.24F / (REAL)k;
    for (cycle = 0; cycle < 5; ++cycle) {
      pid.Update = cycle == 0;
      pid.SetValue = (cycle & 1) != 0 ? 1.0F : -0.5F;
      KorvanPID(&pid);
      mix_pid(&d, &pid);
      MIX(&d, pid.DerivativePole);
      count_call(&d);
    }
  }
  digest_end(&d);
  print_lreal("pid_poles", "DerivativePole", pid.DerivativePole);
  print_real("pid_poles", "DerivativePart", pid.DerivativePart);
  expect(pid.StatusCode == 0, "the PID took every filter time");
}

int main(void) {
  pid_loop();
  relay_then_pid();
  pid2dof_loop();
  step_tuning();
  robust_setting();
  transfer_dead_time();
  schedule_500();
  triangle_blocks();
  pid_poles();
  expect(KorvanPortBytesInUse() == 0U, "every block gave its memory back");
  put(failures == 0 ? "scenario: done" : "scenario: failed");
  end_line();
  return failures == 0 ? 0 : 1;
}
