/* The C loop that the Python front's run() is measured against: the same cycles as
 * python/bench.py runs, written as a C task would, with the library linked in.
 *
 * Usage: korvan_py_loop [cycles]   prints one line per block: name, ns per call, calls per s. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "host/korvan_host.h"
#include "korvan.h"

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static void Report(const char* name, double seconds, size_t cycles) {
  printf("%s %.2f %.0f\n", name, seconds * 1e9 / (double)cycles, (double)cycles / seconds);
}

enum { kRepetitions = 5 };

int main(int argc, char** argv) {
  const size_t cycles = argc > 1 ? (size_t)strtoul(argv[1], NULL, 10) : 1000000U;
  float* in = malloc(cycles * sizeof *in);
  float* out = malloc(cycles * sizeof *out);
  if (in == NULL || out == NULL) {
    return 1;
  }
  for (size_t i = 0; i < cycles; ++i) {
    in[i] = (float)(i % 1000) * 0.01F; /* the same saw as bench.py's */
  }
  KorvanHostSetTaskCycleTime(10000);

  double best = 1e30;
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    KorvanPT1Instance pt1;
    memset(&pt1, 0, sizeof pt1);
    pt1.Gain = 2.0F;
    pt1.TimeConstant = 0.5F;
    pt1.Enable = 1;
    const double start = Now();
    for (size_t i = 0; i < cycles; ++i) {
      pt1.In = in[i];
      KorvanPT1(&pt1);
      out[i] = pt1.Out;
    }
    const double seconds = Now() - start;
    best = seconds < best ? seconds : best;
  }
  Report("PT1", best, cycles);

  best = 1e30;
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    KorvanPIDInstance pid;
    memset(&pid, 0, sizeof pid);
    pid.Gain = 1.0F;
    pid.IntegrationTime = 2.0F;
    pid.DerivativeTime = 0.5F;
    pid.FilterTime = 0.1F;
    pid.MinOut = -100.0F;
    pid.MaxOut = 100.0F;
    pid.SetValue = 5.0F;
    pid.Enable = 1;
    const double start = Now();
    for (size_t i = 0; i < cycles; ++i) {
      pid.ActValue = in[i];
      KorvanPID(&pid);
      out[i] = pid.Out;
    }
    const double seconds = Now() - start;
    best = seconds < best ? seconds : best;
  }
  Report("PID", best, cycles);
  /* Keeps the stores to out from being dropped. */
  printf("checksum %g\n", (double)out[cycles - 1]);
  free(in);
  free(out);
  return 0;
}
