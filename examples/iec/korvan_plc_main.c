/*
 * A runtime for the C that matiec's iec2c writes, on a Linux host: it runs the program's
 * configuration once per base tick of its tasks (common_ticktime__, the greatest common divisor
 * of their intervals, as iec2c computes it), in real time or as fast as it can, and writes the
 * variables named on the command line to CSV, one row per tick, under the names the program
 * gives them. korvan-plc (beside this file) builds it with the program and the table of its
 * variables (plc_variables.c, from iec2c's VARIABLES.csv).
 *
 * The Korvan blocks take their cycle time from the host layer; a KorvanTaskClock first in every
 * program gives them the interval of the program's task. Without one they show
 * KorvanErrNoCycleTime, and the host layer says so once on stderr.
 *
 * Usage: PROGRAM [--cycles N] [--fast] [--csv FILE] [--list] VARIABLE...
 *   --cycles N  stop after N ticks (default: run until interrupted)
 *   --fast      do not wait for the tick: run the ticks back to back (time runs as the ticks say)
 *   --csv FILE  write the rows to FILE (default: standard output)
 *   --list      print the names of the variables that can be written, and stop
 *   VARIABLE    a variable as the program names it: Main.Lag.Out (the program instance, then the
 *               function block instances, then the variable; Config0.Res0.Main.Lag.Out too), in
 *               any case
 */
#define _POSIX_C_SOURCE 200809L /* clock_nanosleep */

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "iec_types_all.h"
#include "plc_variables.h"

TIME __CURRENT_TIME;
BOOL __DEBUG;
extern unsigned long long common_ticktime__;
void config_init__(void);
void config_run__(unsigned long tick);

static volatile sig_atomic_t stopping;

static void Stop(int signal) {
  (void)signal;
  stopping = 1;
}

static int Usage(const char* program, const char* why) {
  fprintf(stderr, "%s: %s\nusage: %s [--cycles N] [--fast] [--csv FILE] [--list] VARIABLE...\n",
          program, why, program);
  return 2;
}

/* The variable a name means: its full path (CONFIG0.RES0.MAIN.LAG.OUT) or the path from the
 * program instance on (MAIN.LAG.OUT), in any case. */
static const PlcVariable* Find(const char* name) {
  size_t i;
  for (i = 0; i < kPlcVariableCount; ++i) {
    const PlcVariable* variable = &kPlcVariables[i];
    if (strcasecmp(name, variable->path) == 0 || strcasecmp(name, variable->name) == 0) {
      return variable;
    }
  }
  return NULL;
}

static void Write(FILE* out, const PlcVariable* variable) {
  const void* at = variable->indirect ? *(void* const*)variable->address : variable->address;
  switch (variable->type) {
    case kPlcBool:
      fprintf(out, "%d", *(const BOOL*)at ? 1 : 0);
      break;
    case kPlcSigned:
      fprintf(out, "%lld",
              variable->size == 1   ? (long long)*(const SINT*)at
              : variable->size == 2 ? (long long)*(const INT*)at
              : variable->size == 4 ? (long long)*(const DINT*)at
                                    : (long long)*(const LINT*)at);
      break;
    case kPlcUnsigned:
      fprintf(out, "%llu",
              variable->size == 1   ? (unsigned long long)*(const USINT*)at
              : variable->size == 2 ? (unsigned long long)*(const UINT*)at
              : variable->size == 4 ? (unsigned long long)*(const UDINT*)at
                                    : (unsigned long long)*(const ULINT*)at);
      break;
    case kPlcReal: /* as many digits as read back to the same REAL */
      fprintf(out, "%.9g", (double)*(const REAL*)at);
      break;
    case kPlcLreal:
      fprintf(out, "%.17g", *(const LREAL*)at);
      break;
    case kPlcTime: {
      const TIME* time = (const TIME*)at;
      fprintf(out, "%.9f", (double)time->tv_sec + (double)time->tv_nsec / 1e9);
      break;
    }
  }
}

/* The next tick, ticktime nanoseconds after `at`. */
static void Advance(struct timespec* at, unsigned long long ticktime) {
  at->tv_sec += (time_t)(ticktime / 1000000000ULL);
  at->tv_nsec += (long)(ticktime % 1000000000ULL);
  if (at->tv_nsec >= 1000000000L) {
    at->tv_nsec -= 1000000000L;
    ++at->tv_sec;
  }
}

int main(int argc, char** argv) {
  const PlcVariable* watched[256];
  size_t count = 0;
  unsigned long long cycles = 0; /* 0: until interrupted */
  int fast = 0;
  FILE* out = stdout;
  unsigned long tick;
  struct timespec next;
  int i;
  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) {
      char* end;
      errno = 0;
      cycles = strtoull(argv[++i], &end, 10);
      if (errno != 0 || *end != '\0' || cycles == 0) {
        return Usage(argv[0], "--cycles needs a count of ticks above 0");
      }
    } else if (strcmp(argv[i], "--fast") == 0) {
      fast = 1;
    } else if (strcmp(argv[i], "--csv") == 0 && i + 1 < argc) {
      out = fopen(argv[++i], "w");
      if (out == NULL) {
        fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[i], strerror(errno));
        return 2;
      }
    } else if (strcmp(argv[i], "--list") == 0) {
      size_t v;
      for (v = 0; v < kPlcVariableCount; ++v) {
        printf("%s\n", kPlcVariables[v].name);
      }
      return 0;
    } else if (argv[i][0] == '-') {
      return Usage(argv[0], "unknown option");
    } else {
      const PlcVariable* variable = Find(argv[i]);
      if (variable == NULL) {
        fprintf(stderr, "%s: the program has no variable %s (--list names them)\n", argv[0],
                argv[i]);
        return 2;
      }
      if (count == sizeof watched / sizeof watched[0]) {
        return Usage(argv[0], "too many variables");
      }
      watched[count++] = variable;
    }
  }
  signal(SIGINT, Stop);
  signal(SIGTERM, Stop);

  fprintf(out, "cycle,time");
  for (i = 0; (size_t)i < count; ++i) {
    fprintf(out, ",%s", watched[i]->name);
  }
  fprintf(out, "\n");

  config_init__();
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (tick = 0; !stopping && (cycles == 0 || tick < cycles); ++tick) {
    config_run__(tick);
    fprintf(out, "%lu,%.9f", tick + 1,
            (double)__CURRENT_TIME.tv_sec + (double)__CURRENT_TIME.tv_nsec / 1e9);
    for (i = 0; (size_t)i < count; ++i) {
      fputc(',', out);
      Write(out, watched[i]);
    }
    fputc('\n', out);
    /* The program's clock: TIME after this tick, as the next one reads it. */
    {
      struct timespec now = {__CURRENT_TIME.tv_sec, __CURRENT_TIME.tv_nsec};
      Advance(&now, common_ticktime__);
      __CURRENT_TIME.tv_sec = now.tv_sec;
      __CURRENT_TIME.tv_nsec = now.tv_nsec;
    }
    if (!fast) {
      Advance(&next, common_ticktime__);
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR && !stopping) {
      }
    }
  }
  if (out != stdout && fclose(out) != 0) {
    fprintf(stderr, "%s: writing the CSV failed\n", argv[0]);
    return 1;
  }
  return 0;
}
