/* Runs examples/iec/tune_then_pid.st, compiled by iec2c, beside the same loop written in C against
 * the C entries, cycle by cycle through the tuning run, the take-over and 60 s of control: the
 * records inside the four ST function blocks equal the C loop's bit for bit (but for the addresses
 * they hold, which point into their own storage), and so does every output the binding copies out
 * of them. */
#include <stdio.h>
#include <string.h>

#include "POUS.h"
#include "korvan_host.h"

/* The C code that iec2c generates takes these two globals from its host program. This program
   never assigns them. */
TIME __CURRENT_TIME;
BOOL __DEBUG;
void config_init__(void);
void config_run__(unsigned long tick);
extern TUNETHENPID CPU__LOOP;

/* Static storage makes these records zero-filled before the first call, so no memset is needed. */
static KorvanOscillationTuningInstance tuner;
static KorvanPIDInstance pid;
static KorvanPT2Instance lag;
static KorvanTimeDelayInstance deadTime;
/* The loop's state between cycles: measured closes the loop, and tuning and takeOver select the
   branch of Cycle. Neither flag set means normal control. */
static REAL measured = 0.0F;
static REAL setValue = 50.0F;
static int tuning = 1;
static int takeOver = 0;
static long controlCycles = 0;

/* One cycle of the ST program, in C. */
static void Cycle(void) {
  /* One of three phases runs in each cycle: tuning, a single take-over cycle, then control. The
     simulated process after them runs in every phase. */
  if (tuning) {
    tuner.SetValue = 50.0F;
    tuner.MinOut = 0.0F;
    tuner.MaxOut = 100.0F;
    tuner.ActValue = measured;
    tuner.Enable = 1;
    tuner.Start = 1;
    KorvanOscillationTuning(&tuner);
    pid.Gain = 0.1F;
    pid.MinOut = 0.0F;
    pid.MaxOut = 100.0F;
    pid.SetValue = setValue;
    pid.ActValue = measured;
    /* The tuner is called first, so the PID in manual mode gets the tuner's output of this same
       cycle. The process is driven by pid.Out in all phases. */
    pid.ManualOut = tuner.Out;
    pid.Manual = 1;
    pid.Enable = 1;
    KorvanPID(&pid);
    /* Both flags change together: the cycle in which TuningDone appears is the last tuning cycle,
       and the next one takes over. */
    takeOver = tuner.TuningDone;
    tuning = !tuner.TuningDone;
  } else if (takeOver) {
    /* The results are copied while the tuner is still enabled; it is disabled only further down,
       after the PID has run with them. */
    pid.Gain = tuner.Gain;
    pid.IntegrationTime = tuner.IntegrationTime;
    pid.DerivativeTime = tuner.DerivativeTime;
    pid.FilterTime = tuner.FilterTime;
    pid.ActValue = measured;
    /* pid.Out still holds the output of the last manual cycle here, because KorvanPID has not yet
       run. The integration is preset to it so that automatic control starts from the output the
       process already has. */
    pid.IntegrationPreset = pid.Out;
    pid.PresetIntegration = 1;
    pid.Manual = 0;
    pid.Update = 1;
    KorvanPID(&pid);
    /* One disabled call ends the tuner's work; after it neither side of the loop calls it again in
       this function. */
    tuner.Start = 0;
    tuner.Enable = 0;
    KorvanOscillationTuning(&tuner);
    takeOver = 0;
  } else {
    /* The count is raised at the end of this branch, so the step to 70 comes after 1000 control
       cycles, 10 s at 10 ms each. */
    if (controlCycles == 1000) {
      setValue = 70.0F;
    }
    pid.SetValue = setValue;
    pid.ActValue = measured;
    /* The preset and the update were requests for the take-over cycle only and are withdrawn here. */
    pid.PresetIntegration = 0;
    pid.Update = 0;
    KorvanPID(&pid);
    ++controlCycles;
  }
  /* The process is a second-order lag followed by a dead time of 0.5 s, which is 50 cycles. With
     Gain 2 a set value of 50 needs an output of 25 and 70 needs 35, both well inside 0 to 100. */
  lag.Gain = 2.0F;
  lag.TimeConstant1 = 5.0F;
  lag.TimeConstant2 = 1.0F;
  lag.In = pid.Out;
  lag.Enable = 1;
  KorvanPT2(&lag);
  deadTime.DelayTime = 0.5F;
  deadTime.In = lag.Out;
  deadTime.Enable = 1;
  KorvanTimeDelay(&deadTime);
  /* Stored last, so the controller and the tuner see this value in the next cycle. */
  measured = deadTime.Out;
}

static int failures;

/* Counts every difference but prints only the first ten; a single one already ends the loop in
   main. */
static void Fail(unsigned long cycle, const char* what) {
  if (++failures <= 10) {
    printf("tune_then_pid: cycle %lu: %s differs\n", cycle, what);
  }
}

/* The record inside an ST function block against the C loop's, with the addresses set aside. */
#define SAME_RECORD(fb, type, record, clearAddresses)           \
  do {                                                          \
    type st = *(const type*)(const void*)fb.RECORD.value.table; \
    type c = record;                                            \
    clearAddresses;                                             \
    if (memcmp(&st, &c, sizeof st) != 0) {                      \
      Fail(cycle, #type);                                       \
    }                                                           \
  } while (0)
/* An output of an ST function block against the C loop's record. */
#define SAME(fb, VAR, record, Field)                                    \
  if (memcmp(&fb.VAR.value, &record.Field, sizeof record.Field) != 0) { \
    Fail(cycle, #record "." #Field);                                    \
  }
/* The published model's address: SystemReferenceRecord inside the ST block's own record. */
#define SAME_REFERENCE(fb, type, record)                                                         \
  if (fb.SYSTEMREFERENCE.value !=                                                                \
      (record.SystemReference == 0                                                               \
           ? 0                                                                                   \
           : (LWORD)(ADDRESS) & ((type*)(void*)fb.RECORD.value.table)->SystemReferenceRecord)) { \
    Fail(cycle, #record ".SystemReference");                                                     \
  }

int main(void) {
  unsigned long cycle;
  KorvanHostSetTaskCycleTime(10000);
  config_init__();
  /* The length of the tuning run is not fixed, so the loop counts control cycles: it stops once
     6001 are done, just over 60 s. The limit of 60000 cycles, 10 minutes of task time, ends a run
     whose tuning never finishes. */
  for (cycle = 1; controlCycles <= 6000 && cycle <= 60000 && failures == 0; ++cycle) {
    /* Both sides must have completed the same cycle before anything is compared. */
    config_run__(cycle);
    Cycle();
    SAME_RECORD(CPU__LOOP.TUNER, KorvanOscillationTuningInstance, tuner, (void)0);
    /* The assignments change the macro's local copies, st and c, so the running records keep their
       addresses. SAME_REFERENCE checks the cleared address separately. */
    SAME_RECORD(CPU__LOOP.CONTROLLER, KorvanPIDInstance, pid,
                st.SystemReference = c.SystemReference = 0);
    SAME_RECORD(CPU__LOOP.LAG, KorvanPT2Instance, lag, st.SystemReference = c.SystemReference = 0);
    /* Each side has its own sample buffer, so only its address is set aside; the other fields of
       the delay line must still match. A difference in the samples would show in Out. */
    SAME_RECORD(CPU__LOOP.DEADTIME, KorvanTimeDelayInstance, deadTime,
                st.DelayLine.Buffer = c.DelayLine.Buffer = 0);
    /* The records are already compared, so these lines check the step from record to ST output
       variable. The macro brings its own if statement and needs no semicolon. */
    SAME(CPU__LOOP.TUNER, STATUSCODE, tuner, StatusCode)
    SAME(CPU__LOOP.TUNER, OUT, tuner, Out)
    SAME(CPU__LOOP.TUNER, QUALITY, tuner, Quality)
    SAME(CPU__LOOP.TUNER, GAIN, tuner, Gain)
    SAME(CPU__LOOP.TUNER, INTEGRATIONTIME, tuner, IntegrationTime)
    SAME(CPU__LOOP.TUNER, DERIVATIVETIME, tuner, DerivativeTime)
    SAME(CPU__LOOP.TUNER, FILTERTIME, tuner, FilterTime)
    SAME(CPU__LOOP.TUNER, ACTIVE, tuner, Active)
    SAME(CPU__LOOP.TUNER, ERROR, tuner, Error)
    SAME(CPU__LOOP.TUNER, UPDATEDONE, tuner, UpdateDone)
    SAME(CPU__LOOP.TUNER, TUNINGACTIVE, tuner, TuningActive)
    SAME(CPU__LOOP.TUNER, TUNINGDONE, tuner, TuningDone)
    SAME(CPU__LOOP.CONTROLLER, STATUSCODE, pid, StatusCode)
    SAME(CPU__LOOP.CONTROLLER, OUT, pid, Out)
    SAME(CPU__LOOP.CONTROLLER, CONTROLERROR, pid, ControlError)
    SAME(CPU__LOOP.CONTROLLER, PROPORTIONALPART, pid, ProportionalPart)
    SAME(CPU__LOOP.CONTROLLER, INTEGRATIONPART, pid, IntegrationPart)
    SAME(CPU__LOOP.CONTROLLER, DERIVATIVEPART, pid, DerivativePart)
    SAME(CPU__LOOP.CONTROLLER, LIMITSTATE, pid, LimitState)
    SAME(CPU__LOOP.CONTROLLER, BUSY, pid, Busy)
    SAME(CPU__LOOP.CONTROLLER, ACTIVE, pid, Active)
    SAME(CPU__LOOP.CONTROLLER, ERROR, pid, Error)
    SAME(CPU__LOOP.CONTROLLER, UPDATEDONE, pid, UpdateDone)
    SAME(CPU__LOOP.CONTROLLER, MANUALACTIVE, pid, ManualActive)
    SAME_REFERENCE(CPU__LOOP.CONTROLLER, KorvanPIDInstance, pid)
    SAME(CPU__LOOP.LAG, STATUSCODE, lag, StatusCode)
    SAME(CPU__LOOP.LAG, OUT, lag, Out)
    SAME(CPU__LOOP.LAG, BUSY, lag, Busy)
    SAME(CPU__LOOP.LAG, ACTIVE, lag, Active)
    SAME(CPU__LOOP.LAG, ERROR, lag, Error)
    SAME(CPU__LOOP.LAG, UPDATEDONE, lag, UpdateDone)
    SAME_REFERENCE(CPU__LOOP.LAG, KorvanPT2Instance, lag)
    SAME(CPU__LOOP.DEADTIME, STATUSCODE, deadTime, StatusCode)
    SAME(CPU__LOOP.DEADTIME, OUT, deadTime, Out)
    SAME(CPU__LOOP.DEADTIME, ACTIVE, deadTime, Active)
    SAME(CPU__LOOP.DEADTIME, ERROR, deadTime, Error)
    if (memcmp(&CPU__LOOP.MEASURED.value, &measured, sizeof measured) != 0) {
      Fail(cycle, "Measured");
    }
  }
  if (failures != 0) {
    return 1;
  }
  /* Equal results are not enough: both sides could agree on a tuning that never ended or on an
     error. A complete run leaves controlCycles at 6001. */
  if (controlCycles <= 6000 || CPU__LOOP.FAILED.value) {
    printf("tune_then_pid: the run did not end in control without an error (%ld cycles)\n",
           controlCycles);
    return 1;
  }
  /* The loop has already raised cycle past the last one run, hence cycle - 1. The parameters
     printed are those the ST controller holds. */
  printf(
      "tune_then_pid: %lu cycles as in C, bit for bit; the PID runs with Gain %.4f, "
      "IntegrationTime %.3f s, DerivativeTime %.3f s, FilterTime %.4f s; ActValue %.4f at the "
      "end\n",
      cycle - 1, (double)CPU__LOOP.CONTROLLER.GAIN.value,
      (double)CPU__LOOP.CONTROLLER.INTEGRATIONTIME.value,
      (double)CPU__LOOP.CONTROLLER.DERIVATIVETIME.value,
      (double)CPU__LOOP.CONTROLLER.FILTERTIME.value, (double)CPU__LOOP.MEASURED.value);
  return 0;
}
