/*
 * The records of both tuners after finished runs on korvan-sim's default plant (K = 2, T1 = 5 s,
 * T2 = 1 s, L = 0.5 s) in a 10 ms task with the output 0 ... 100 %, as far as KorvanRobustTuning
 * reads them: for the benchmark, the counts, the fuzz harness and the tests that need records
 * without running the tuners. C99, so that the Cortex-M count builds it too.
 */
#ifndef KORVAN_TESTS_FINISHED_TUNERS_H
#define KORVAN_TESTS_FINISHED_TUNERS_H

#include "korvan.h"

/* Writes a finished run over a zero-filled record; NULL leaves that tuner out. */
static inline void KorvanTestFinishedTuners(KorvanStepTuningInstance* step,
                                            KorvanOscillationTuningInstance* relay) {
  if (step != 0) {
    step->CycleTime = 0.01F;
    step->StepHeightUsed = 20.0F;
    step->ProcessGain = 1.996F;
    step->SumTimeConstant = 6.438F;
    step->LagTime = 4.889F;
    step->DeadTime = 1.549F;
    step->MaxResidual = 0.01F;
    step->Quality = 100.0F;
    step->TuningDone = 1;
  }
  if (relay != 0) {
    relay->CycleTime = 0.01F;
    relay->CriticalGain = 5.687F;
    relay->CriticalPeriod = 4.6F;
    relay->MeanAmplitude = 11.19F;
    relay->RelayHigh = 100.0F;
    relay->MaxOutUsed = 100.0F;
    relay->Hysteresis = 0.5F;
    relay->Quality = 99.5F;
    relay->TuningDone = 1;
  }
}

#endif
