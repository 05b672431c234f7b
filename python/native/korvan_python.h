/*
 * libkorvan_python.so, the Python front's native helper: loops of wired blocks run at C speed,
 * and korvan-sim's analysis of a loop (robustness from the models, figures of a response) on the
 * caller's numbers. Loaded after libkorvan_host.so, whose task cycle times it sets.
 */
#ifndef KORVAN_PYTHON_H
#define KORVAN_PYTHON_H

#include <stddef.h>

#include "korvan_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The elementary type of a value that a wire reads or writes. */
enum KorvanPyType {
  KorvanPyReal = 0,
  KorvanPyLreal = 1,
  KorvanPyBool = 2,
  KorvanPyUsint = 3,
  KorvanPySint = 4,
  KorvanPyUint = 5,
  KorvanPyDint = 6,
  KorvanPyUdint = 7
};

/* One term of a wire: factor x the value at source. */
typedef struct KorvanPyTerm {
  ADDRESS source; /* a field, or the first tick's value in the caller's array */
  UDINT type;     /* KorvanPyType of the value */
  UDINT stride;   /* bytes from one tick's value to the next; 0: the same value every tick */
  LREAL factor;
} KorvanPyTerm;

/*
 * What a wire writes into a field before its block's call: with `copy`, the one term's bytes as
 * they are; else offset + the sum of its terms, in LREAL, rounded once to the field's type (REAL
 * or LREAL).
 */
typedef struct KorvanPyWire {
  ADDRESS target;
  UDINT type; /* KorvanPyType of the field */
  UDINT copy; /* non-zero: copy `size` bytes of the first term */
  UDINT size;
  UDINT termCount;
  size_t firstTerm;
  LREAL offset;
} KorvanPyWire;

/* One block of the loop, called in its order within the tick. */
typedef struct KorvanPyCall {
  KorvanHostEntry entry;
  void* record;
  UDINT cycleMicroseconds; /* what TaskTiming reports during its calls */
  UDINT every;             /* ticks from one call to the next */
  UDINT wait;              /* in and out: ticks before its next call; 0 calls it in the next */
  size_t firstWire;        /* its wires, written before each of its calls */
  size_t wireCount;
  /* Non-zero: in its first call, after the wires, Update is written TRUE and UpdateOld FALSE, so
   * that the call takes the parameters whatever is wired to Update; after it Update is given
   * back. */
  ADDRESS update;
  ADDRESS updateOld;
  size_t calls; /* out: calls made in the run */
} KorvanPyCall;

/*
 * Runs `ticks` ticks of the loop. In each tick every call whose wait has run out is made, in the
 * order given, with its wires written just before it, so that a block reads what the blocks
 * before it in the same tick have just put out, and the others' outputs of the tick before;
 * after the tick every output column copies its field into row `tick` (KorvanHostColumn, as for
 * KorvanHostRun). The calling thread's task cycle time is restored afterwards.
 */
void KorvanPyRunLoop(KorvanPyCall* calls, size_t callCount, const KorvanPyWire* wires,
                     const KorvanPyTerm* terms, const KorvanHostColumn* outputs, size_t outputCount,
                     size_t ticks);

/* How robust a closed loop is, as korvan-sim judges it (Ms, gain and phase margins). */
typedef struct KorvanPyRobustness {
  LREAL maxSensitivity;
  LREAL gainMargin;  /* valid with hasGainMargin: else the phase never reaches -180 deg */
  LREAL phaseMargin; /* deg; valid with hasPhaseMargin: else |L| never crosses 1 */
  BOOL hasGainMargin;
  BOOL hasPhaseMargin;
  BOOL stable;
} KorvanPyRobustness;

/*
 * The open loop of `factors` rational factors in series with a dead time (s): factor i has the
 * coefficients numerators[i * coefficients ...] and denominators[i * coefficients ...], in
 * ascending powers of s. Returns 0 and leaves *out alone where korvan-sim would not judge the
 * loop: a factor of order above two, an open-loop pole in the right half-plane or on the
 * imaginary axis other than at 0, or no loop gain.
 */
int KorvanPyAnalyse(const LREAL* numerators, const LREAL* denominators, size_t coefficients,
                    size_t factors, LREAL deadTime, KorvanPyRobustness* out);

/* Figures of a response, as korvan-sim computes them; each valid with its flag. */
typedef struct KorvanPyFigures {
  LREAL overshoot;     /* % of the set-point step */
  LREAL peakDeviation; /* largest |set value - process value| after a load step */
  LREAL riseTime;      /* s, 10 % to 90 % of the step */
  LREAL settlingTime;  /* s from the event until the value stays within 2 % */
  LREAL iae;           /* integral of |set value - process value| */
  BOOL hasOvershoot;
  BOOL hasPeakDeviation;
  BOOL hasRiseTime;
  BOOL hasSettlingTime;
} KorvanPyFigures;

/* A set-point step from `from` to `to` at `at`, judged over [at, until), of `rows` samples of
 * time (s, rising), set value and process value. */
void KorvanPySetPointFigures(const LREAL* time, const LREAL* setValue, const LREAL* processValue,
                             size_t rows, LREAL at, LREAL from, LREAL to, LREAL until,
                             KorvanPyFigures* out);

/* A load step at `at` under the set value `setPoint`, judged over [at, until). */
void KorvanPyLoadFigures(const LREAL* time, const LREAL* setValue, const LREAL* processValue,
                         size_t rows, LREAL at, LREAL setPoint, LREAL until, KorvanPyFigures* out);

/* The sizes of KorvanPyTerm, KorvanPyWire, KorvanPyCall, KorvanPyRobustness and KorvanPyFigures,
 * in that order, for a binding to hold its copies of the structures against. */
void KorvanPyStructureSizes(size_t sizes[5]);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_PYTHON_H */
