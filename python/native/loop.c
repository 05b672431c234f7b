/* The C loops that the Python front's run() and korvan.Loop are measured against: the same cycles
 * as python/bench.py runs, written as a C task would, with the library linked in.
 *
 * Usage: korvan_py_loop [cycles]   prints one line per case: name, ns per block call, block calls
 * per s. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "korvan.h"
#include "korvan_host.h"

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* One timed run of a block over every cycle, from a fresh record; returns seconds. */
typedef double (*TimedRun)(const float* in, float* out, size_t cycles);

/* The settings of bench.py's blocks, on zero-filled records. */
static void SetUpPT1(KorvanPT1Instance* pt1) {
  memset(pt1, 0, sizeof *pt1);
  pt1->Gain = 2.0F;
  pt1->TimeConstant = 0.5F;
  pt1->Enable = 1;
}

static void SetUpPID(KorvanPIDInstance* pid) {
  memset(pid, 0, sizeof *pid);
  pid->Gain = 1.0F;
  pid->IntegrationTime = 2.0F;
  pid->DerivativeTime = 0.5F;
  pid->FilterTime = 0.1F;
  pid->MinOut = -100.0F;
  pid->MaxOut = 100.0F;
  pid->SetValue = 5.0F;
  pid->Enable = 1;
}

static double RunPT1(const float* in, float* out, size_t cycles) {
  KorvanPT1Instance pt1;
  SetUpPT1(&pt1);
  const double start = Now();
  for (size_t i = 0; i < cycles; ++i) {
    pt1.In = in[i];
    KorvanPT1(&pt1);
    out[i] = pt1.Out;
  }
  return Now() - start;
}

static double RunPID(const float* in, float* out, size_t cycles) {
  KorvanPIDInstance pid;
  SetUpPID(&pid);
  const double start = Now();
  for (size_t i = 0; i < cycles; ++i) {
    pid.ActValue = in[i];
    KorvanPID(&pid);
    out[i] = pid.Out;
  }
  return Now() - start;
}

/* The closed loop of bench.py's korvan.Loop: the PID on the lag's output, the lag on the PID's;
 * two block calls per cycle. */
static double RunFeedback(const float* in, float* out, size_t cycles) {
  KorvanPIDInstance pid;
  KorvanPT1Instance pt1;
  (void)in;
  SetUpPID(&pid);
  SetUpPT1(&pt1);
  const double start = Now();
  for (size_t i = 0; i < cycles; ++i) {
    pid.ActValue = pt1.Out;
    KorvanPID(&pid);
    pt1.In = pid.Out;
    KorvanPT1(&pt1);
    out[i] = pt1.Out;
  }
  return Now() - start;
}

enum { kRepetitions = 5 };

/* The best of the repetitions, as bench.py takes it; `blocks` calls per cycle. */
static void Report(const char* name, TimedRun run, const float* in, float* out, size_t cycles,
                   size_t blocks) {
  double best = 1e30;
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    const double seconds = run(in, out, cycles);
    best = seconds < best ? seconds : best;
  }
  const double calls = (double)(cycles * blocks);
  printf("%s %.2f %.0f\n", name, best * 1e9 / calls, calls / best);
}

int main(int argc, char** argv) {
  const size_t cycles = argc > 1 ? (size_t)strtoul(argv[1], NULL, 10) : 1000000U;
  float* in = malloc(cycles * sizeof *in);
  float* out = malloc(cycles * sizeof *out);
  if (cycles == 0 || in == NULL || out == NULL) {
    return 1;
  }
  for (size_t i = 0; i < cycles; ++i) {
    in[i] = (float)(i % 1000) * 0.01F; /* the same saw as bench.py's */
  }
  KorvanHostSetTaskCycleTime(10000);
  Report("PT1", RunPT1, in, out, cycles, 1);
  Report("PID", RunPID, in, out, cycles, 1);
  Report("PID+PT1", RunFeedback, in, out, cycles, 2);
  /* Keeps the stores to out from being dropped. */
  printf("checksum %g\n", (double)out[cycles - 1]);
  free(in);
  free(out);
  return 0;
}
