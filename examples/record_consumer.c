/*
 * A consumer of a system reference record in another task: the main thread is a 1 ms control
 * task that runs KorvanPID and takes a new parameter set every 50 cycles; a second thread (an HMI
 * or a model-based monitor, say, possibly on another core) holds the controller's record, copies
 * it and releases it, over and over, with the helpers of korvan.h.
 *
 * The PID block publishes Gain (1 + 1 / (IntegrationTime s)) as Numerator {Gain, Gain x
 * IntegrationTime} over Denominator {0, IntegrationTime}. Set n has Gain n + 1 and
 * IntegrationTime n + 0.5, so every copy names its set twice, and a copy that mixed two sets
 * would show. While the consumer holds the record, a take-over waits (StatusCode
 * KorvanWarnRecordLocked) and happens once the record is released.
 * Links the library, the host platform layer and POSIX threads; the tests run it under
 * ThreadSanitizer too.
 */
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "korvan.h"
#include "korvan_host.h"

#define CYCLE_US 1000U
#define CYCLES_PER_SET 50
#define MIN_CYCLES 20000L
#define MAX_CYCLES 50000000L
#define MIN_SETS 20L /* the consumer has seen the model change this often */
#define OWNER 1U     /* this consumer's owner word; every consumer of a record has its own */

static KorvanPIDInstance pid;
static atomic_int stop;
static atomic_long reads; /* complete copies the consumer made */
static atomic_long sets;  /* sets it has seen, counted as the set a copy names changes */

static struct {
  long torn; /* copies whose numerator and denominator name different sets */
  int last;  /* the set the last copy named */
  SystemReferenceRecordType lastCopy;
} seen;

/* The set a copy names through its numerator, and through its denominator. */
static int set_of_numerator(const SystemReferenceRecordType* r) { return (int)r->Numerator[0] - 1; }
static int set_of_denominator(const SystemReferenceRecordType* r) {
  return (int)(r->Denominator[1] - 0.5F);
}

static void* consumer(void* unused) {
  (void)unused;
  seen.last = -1;
  while (!atomic_load(&stop)) {
    SystemReferenceRecordType copy;
    KorvanRecordState state;
    /* The address the block outputs: NULL until it has published a model. */
    SystemReferenceRecordType* record = KorvanRecordOf(&pid.SystemReference);
    if (record == NULL) {
      sched_yield();
      continue;
    }
    /* From here on the block leaves the record alone; another consumer holding it would give
       KorvanRecordHeldByOther, and this loop would try again. */
    state = KorvanRecordHold(record, OWNER);
    while (state == KorvanRecordChanging) {
      state = KorvanRecordStateOf(record); /* the block's call that rewrites it ends soon */
    }
    if (state == KorvanRecordReady && KorvanRecordRead(record, &copy)) {
      const int n = set_of_numerator(&copy);
      if (n != set_of_denominator(&copy)) {
        ++seen.torn;
      }
      if (n != seen.last) {
        seen.last = n;
        atomic_fetch_add(&sets, 1);
      }
      seen.lastCopy = copy;
      atomic_fetch_add(&reads, 1);
    }
    KorvanRecordRelease(record, OWNER); /* taken-over parameters may be published again */
    sched_yield();
  }
  return NULL;
}

int main(void) {
  pthread_t thread;
  long cycle;
  long takeOvers = 0;
  long waited = 0; /* take-overs that found the record held and waited for the release */
  int n = 0;
  memset(&pid, 0, sizeof pid);
  KorvanHostSetTaskCycleTime(CYCLE_US); /* this thread is the control task */
  pid.Gain = 1.0F;
  pid.IntegrationTime = 0.5F;
  pid.MinOut = -100.0F;
  pid.MaxOut = 100.0F;
  pid.Enable = 1;
  if (pthread_create(&thread, NULL, consumer, NULL) != 0) {
    printf("no second thread\n");
    return 1;
  }

  for (cycle = 0; cycle < MAX_CYCLES; ++cycle) {
    if (cycle >= MIN_CYCLES && atomic_load(&sets) >= MIN_SETS) {
      break;
    }
    if (cycle % CYCLES_PER_SET == 0 && !pid.Update) { /* the next set, with an Update edge */
      n = (n + 1) % 1000;
      pid.Gain = (REAL)(n + 1);
      pid.IntegrationTime = (REAL)n + 0.5F;
      pid.Update = 1;
    }
    pid.SetValue = 1.0F;
    pid.ActValue = pid.Out * 0.01F;
    KorvanPID(&pid);
    if (pid.StatusCode == KorvanWarnRecordLocked) {
      if (waited++ == 0) {
        printf("PID: StatusCode 0x%08X %s, %s: %s (it is taken over once released)\n",
               (unsigned)pid.StatusCode, KorvanStatusName(pid.StatusCode),
               KorvanSeverityText(KorvanStatusSeverity(pid.StatusCode)),
               KorvanStatusText(pid.StatusCode));
      }
    } else if (pid.StatusCode != KorvanStatusNone) {
      printf("PID: StatusCode 0x%08X %s: %s\n", (unsigned)pid.StatusCode,
             KorvanStatusName(pid.StatusCode), KorvanStatusText(pid.StatusCode));
      atomic_store(&stop, 1);
      pthread_join(thread, NULL);
      return 1;
    }
    if (pid.Update && pid.UpdateDone) { /* taken over: Update may fall */
      pid.Update = 0;
      ++takeOvers;
    }
  }
  atomic_store(&stop, 1);
  pthread_join(thread, NULL);

  printf("control task: %ld cycles, %ld sets taken over, %ld calls found the record held\n", cycle,
         takeOvers, waited);
  printf("consumer: %ld copies naming %ld sets in turn, %ld torn\n", atomic_load(&reads),
         atomic_load(&sets), seen.torn);
  printf("last copy: (%g + %g s) / (%g + %g s), SampleTime %g\n",
         (double)seen.lastCopy.Numerator[0], (double)seen.lastCopy.Numerator[1],
         (double)seen.lastCopy.Denominator[0], (double)seen.lastCopy.Denominator[1],
         (double)seen.lastCopy.SampleTime);
  pid.Enable = 0;
  KorvanPID(&pid); /* no consumer holds the record now: the block resets at once */
  if (seen.torn != 0 || atomic_load(&sets) < MIN_SETS || pid.Busy) {
    printf("the consumer did not read the record as published\n");
    return 1;
  }
  return 0;
}
