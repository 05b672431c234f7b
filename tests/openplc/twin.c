/*
 * The loops of tests/openplc/loop.st in C against the C entries, and a Modbus TCP client that
 * reads what OpenPLC's runtime runs of them: it writes Go (%MW0), then reads the two programs'
 * rings of %MD variables until it has seen every cycle of both, and holds each cycle's values
 * against the C loops' bit for bit. A cycle that the ring overwrote before it was read is a
 * failure too: the client must see every one.
 *
 * Usage: twin HOST PORT   (the runtime's Modbus server: 127.0.0.1 502 in its namespace)
 * %MD n is the pair of holding registers 2048 + 2n, high word first; %MW n is register 1024 + n.
 */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "korvan.h"
#include "korvan_host.h"

enum { kFastCycles = 3100, kSlowCycles = 760, kMaxFields = 10 };

/* A program's ring: `entries` entries of `fields` %MD from %MD `base`, the cycle's count first. */
typedef struct Ring {
  const char* name;
  unsigned base;
  unsigned entries;
  unsigned fields;
  unsigned cycles;                  /* cycles to see */
  uint32_t (*expected)[kMaxFields]; /* the C loop's words, by cycle - 1 */
  unsigned char* seen;
  unsigned seenCount;
  unsigned highest; /* the highest cycle read so far */
  unsigned differing;
} Ring;

static uint32_t Bits(REAL value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

/* The Fast program, every 5 ms: PID, limiter, PT2, dead time, PWM. */
static void RunFast(uint32_t (*out)[kMaxFields]) {
  static KorvanPIDInstance pid;
  static KorvanLimiterInstance limiter;
  static KorvanPT2Instance lag;
  static KorvanTimeDelayInstance deadTime;
  static KorvanPWMInstance pwm;
  REAL measured = 0.0F;
  unsigned cycle;
  KorvanHostSetTaskCycleTime(5000);
  for (cycle = 1; cycle <= kFastCycles; ++cycle) {
    pid.Gain = 2.0F;
    pid.IntegrationTime = 3.0F;
    pid.DerivativeTime = 0.2F;
    pid.FilterTime = 0.05F;
    pid.MinOut = 0.0F;
    pid.MaxOut = 100.0F;
    pid.SetValue = cycle > 400 ? 60.0F : 40.0F;
    pid.ActValue = measured;
    pid.Enable = 1;
    KorvanPID(&pid);
    limiter.MinOut = 0.0F;
    limiter.MaxOut = 100.0F;
    limiter.RiseRateLimit = 50.0F;
    limiter.FallRateLimit = 80.0F;
    limiter.In = pid.Out;
    limiter.Enable = 1;
    KorvanLimiter(&limiter);
    lag.Gain = 1.5F;
    lag.TimeConstant1 = 2.0F;
    lag.TimeConstant2 = 0.5F;
    lag.In = limiter.Out;
    lag.Enable = 1;
    KorvanPT2(&lag);
    deadTime.DelayTime = 0.1F;
    deadTime.In = lag.Out;
    deadTime.Enable = 1;
    KorvanTimeDelay(&deadTime);
    measured = deadTime.Out;
    pwm.Period = 0.2F;
    pwm.DutyCycle = limiter.Out;
    pwm.Enable = 1;
    KorvanPWM(&pwm);
    {
      const uint32_t words[] = {cycle,
                                Bits(pid.Out),
                                Bits(limiter.Out),
                                Bits(lag.Out),
                                Bits(deadTime.Out),
                                pwm.PulseOut,
                                (uint32_t)pid.StatusCode,
                                5000};
      memcpy(out[cycle - 1], words, sizeof words);
    }
  }
  deadTime.Enable = 0;
  KorvanTimeDelay(&deadTime);
}

/* The Slow program, every 20 ms: PT1 on a square wave, the PWM schedule of three channels. */
static void RunSlow(uint32_t (*out)[kMaxFields]) {
  static KorvanPT1Instance lag;
  static KorvanPWMScheduleInstance schedule;
  REAL demands[3];
  const REAL powers[3] = {100.0F, 80.0F, 60.0F};
  REAL duty[3] = {0.0F, 0.0F, 0.0F};
  unsigned cycle;
  int channel;
  KorvanHostSetTaskCycleTime(20000);
  for (cycle = 1; cycle <= kSlowCycles; ++cycle) {
    uint32_t pulses = 0;
    lag.Gain = 2.0F;
    lag.TimeConstant = 1.0F;
    lag.In = (cycle / 100) % 2 == 1 ? 5.0F : 40.0F;
    lag.Enable = 1;
    KorvanPT1(&lag);
    /* As the C that iec2c writes computes them: REAL operands, LREAL literals. */
    demands[0] = lag.Out;
    demands[1] = (REAL)(100.0 - lag.Out);
    demands[2] = (REAL)(0.5 * lag.Out + 20.0);
    schedule.Period = 0.2F;
    schedule.MinPulseWidth = 0.04F;
    schedule.NumberOfChannels = 3;
    schedule.DutyCycleAddress = (ADDRESS)demands;
    schedule.PowerAddress = (ADDRESS)powers;
    schedule.MaxPower = 120.0F;
    schedule.EnablePowerLimitation = 1;
    schedule.Enable = 1;
    KorvanPWMSchedule(&schedule);
    if (schedule.PulseOutAddress != 0 && schedule.DutyCycleOutAddress != 0) {
      for (channel = 0; channel < 3; ++channel) {
        pulses |= (uint32_t)((const BOOL*)schedule.PulseOutAddress)[channel] << channel;
        duty[channel] = ((const REAL*)schedule.DutyCycleOutAddress)[channel];
      }
    }
    {
      const uint32_t words[] = {cycle,
                                Bits(lag.Out),
                                pulses,
                                Bits(duty[0]),
                                Bits(duty[1]),
                                Bits(duty[2]),
                                Bits(schedule.TotalPower),
                                Bits(schedule.RequiredPower),
                                (uint32_t)schedule.StatusCode,
                                20000};
      memcpy(out[cycle - 1], words, sizeof words);
    }
  }
  schedule.Enable = 0;
  KorvanPWMSchedule(&schedule);
}

/* ---- Modbus TCP ----------------------------------------------------------------------------- */

static int modbus = -1;
static uint16_t transaction;

static int Exchange(const uint8_t* request, size_t length, uint8_t* reply, size_t replyLength) {
  size_t got = 0;
  if (send(modbus, request, length, 0) != (ssize_t)length) {
    return -1;
  }
  while (got < replyLength) {
    const ssize_t n = recv(modbus, reply + got, replyLength - got, 0);
    if (n <= 0) {
      return -1;
    }
    got += (size_t)n;
    /* An exception reply is 9 bytes long. */
    if (got >= 9 && (reply[7] & 0x80) != 0) {
      return -1;
    }
  }
  return 0;
}

static void Header(uint8_t* frame, uint16_t length) {
  ++transaction;
  frame[0] = (uint8_t)(transaction >> 8);
  frame[1] = (uint8_t)transaction;
  frame[2] = 0;
  frame[3] = 0;
  frame[4] = (uint8_t)(length >> 8);
  frame[5] = (uint8_t)length;
  frame[6] = 1; /* unit */
}

/* Reads `count` holding registers from `start` into `words`. */
static int ReadRegisters(unsigned start, unsigned count, uint16_t* words) {
  uint8_t request[12];
  uint8_t reply[9 + 2 * 125];
  unsigned i;
  Header(request, 6);
  request[7] = 3;
  request[8] = (uint8_t)(start >> 8);
  request[9] = (uint8_t)start;
  request[10] = (uint8_t)(count >> 8);
  request[11] = (uint8_t)count;
  if (Exchange(request, sizeof request, reply, 9 + 2 * count) != 0 || reply[8] != 2 * count) {
    return -1;
  }
  for (i = 0; i < count; ++i) {
    words[i] = (uint16_t)(reply[9 + 2 * i] << 8 | reply[10 + 2 * i]);
  }
  return 0;
}

static int WriteRegister(unsigned address, unsigned value) {
  uint8_t request[12];
  uint8_t reply[12];
  Header(request, 6);
  request[7] = 6;
  request[8] = (uint8_t)(address >> 8);
  request[9] = (uint8_t)address;
  request[10] = (uint8_t)(value >> 8);
  request[11] = (uint8_t)value;
  return Exchange(request, sizeof request, reply, sizeof reply);
}

static int Connect(const char* host, int port) {
  struct sockaddr_in address;
  int attempt;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons((uint16_t)port);
  if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
    return -1;
  }
  /* The runtime starts its server when it is told to; wait for it, 10 s at most. */
  for (attempt = 0; attempt < 100; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    const struct timespec pause = {0, 100000000L};
    struct timeval timeout = {5, 0};
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, (const struct sockaddr*)&address, sizeof address) == 0) {
      modbus = fd;
      return 0;
    }
    close(fd);
    nanosleep(&pause, NULL);
  }
  return -1;
}

/* ---- The rings ------------------------------------------------------------------------------ */

/* Reads every entry of the ring, whole entries per request, and takes the cycles not yet seen.
 * Returns -1 on a Modbus failure or a cycle that was overwritten before it was read. */
static int Poll(Ring* ring) {
  const unsigned perRequest = 120 / (2 * ring->fields);
  unsigned entry = 0;
  while (entry < ring->entries) {
    const unsigned count = entry + perRequest <= ring->entries ? perRequest : ring->entries - entry;
    uint16_t words[125];
    unsigned e;
    if (ReadRegisters(2048 + 2 * (ring->base + entry * ring->fields), 2 * count * ring->fields,
                      words) != 0) {
      fprintf(stderr, "twin: reading %s's ring failed\n", ring->name);
      return -1;
    }
    for (e = 0; e < count; ++e) {
      uint32_t value[kMaxFields];
      unsigned f;
      unsigned cycle;
      for (f = 0; f < ring->fields; ++f) {
        const uint16_t* at = words + 2 * (e * ring->fields + f);
        value[f] = (uint32_t)at[0] << 16 | at[1];
      }
      cycle = value[0];
      if (cycle == 0 || cycle > ring->cycles || ring->seen[cycle - 1]) {
        continue;
      }
      ring->seen[cycle - 1] = 1;
      ++ring->seenCount;
      if (cycle > ring->highest) {
        ring->highest = cycle;
      }
      if (memcmp(value, ring->expected[cycle - 1], ring->fields * sizeof value[0]) != 0) {
        if (++ring->differing <= 5) {
          fprintf(stderr, "twin: %s, cycle %u differs from the C loop in field", ring->name, cycle);
          for (f = 0; f < ring->fields; ++f) {
            if (value[f] != ring->expected[cycle - 1][f]) {
              fprintf(stderr, " %u (0x%08x, C 0x%08x)", f, (unsigned)value[f],
                      (unsigned)ring->expected[cycle - 1][f]);
            }
          }
          fprintf(stderr, "\n");
        }
      }
    }
    entry += count;
  }
  /* A cycle more than a ring behind the highest is overwritten: it had to be seen by now. */
  if (ring->highest > ring->entries) {
    unsigned cycle;
    for (cycle = 1; cycle + ring->entries <= ring->highest; ++cycle) {
      if (!ring->seen[cycle - 1]) {
        fprintf(stderr, "twin: %s's cycle %u was overwritten before it was read\n", ring->name,
                cycle);
        return -1;
      }
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  static uint32_t fast[kFastCycles][kMaxFields];
  static uint32_t slow[kSlowCycles][kMaxFields];
  static unsigned char fastSeen[kFastCycles];
  static unsigned char slowSeen[kSlowCycles];
  Ring rings[2] = {{"Fast (5 ms)", 0, 32, 8, kFastCycles, fast, fastSeen, 0, 0, 0},
                   {"Slow (20 ms)", 512, 16, 10, kSlowCycles, slow, slowSeen, 0, 0, 0}};
  struct timespec start;
  struct timespec now;
  int r;
  if (argc != 3) {
    fprintf(stderr, "usage: twin HOST PORT\n");
    return 2;
  }
  RunFast(fast);
  RunSlow(slow);
  if (Connect(argv[1], atoi(argv[2])) != 0) {
    fprintf(stderr, "twin: no Modbus server at %s:%s\n", argv[1], argv[2]);
    return 1;
  }
  if (WriteRegister(1024, 1) != 0) { /* Go */
    fprintf(stderr, "twin: writing Go (%%MW0) failed\n");
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    const struct timespec pause = {0, 10000000L}; /* 10 ms: half a slow cycle, two fast ones */
    int done = 1;
    for (r = 0; r < 2; ++r) {
      if (Poll(&rings[r]) != 0) {
        return 1;
      }
      done = done && rings[r].seenCount == rings[r].cycles;
    }
    if (done) {
      break;
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 60) {
      fprintf(stderr, "twin: the runtime did not run %u and %u cycles within 60 s (%u and %u)\n",
              kFastCycles, kSlowCycles, rings[0].seenCount, rings[1].seenCount);
      return 1;
    }
    nanosleep(&pause, NULL);
  }
  for (r = 0; r < 2; ++r) {
    if (rings[r].differing != 0) {
      fprintf(stderr, "twin: %u of %s's cycles differ from the C loop\n", rings[r].differing,
              rings[r].name);
      return 1;
    }
  }
  printf(
      "openplc: %u cycles of the 5 ms task and %u of the 20 ms task, read over Modbus TCP, "
      "equal the C loops bit for bit\n",
      kFastCycles, kSlowCycles);
  return 0;
}
